// CloudLogin: how the player module asks for the saved identity when the device has no secure id.
// Fallback: the platform games service through CloudSaveService::Login.
#pragma once

namespace Wispmarsh {

class CloudLogin {
public:
    virtual ~CloudLogin() = default;

    virtual void Login();
};

}  // namespace Wispmarsh
