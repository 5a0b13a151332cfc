// MainMenu: what the shell asks of the main menu screen (the screens module implements it).
#pragma once

namespace Engine {
class Node;
}

namespace Wispmarsh {

class MainMenu {
public:
    virtual ~MainMenu() = default;

    // The main menu's FinishIntro, called by the camera's intro clip. Fallback: an information line.
    virtual void FinishIntro();
    // The main-menu spider model (its first child carries the animator that turns it). Fallback: none.
    virtual Engine::Node* MainMenuSpiderModel() { return nullptr; }
};

}  // namespace Wispmarsh
