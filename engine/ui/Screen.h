// Screen: the size of the drawing surface in pixels, for the canvas scaler and interface layout.
//
// The frame loop (or the window backend) sets it when the window is created or resized; headless
// runs keep the phone-portrait default.
#pragma once

namespace Engine {

class Screen {
public:
    static constexpr int kDefaultWidth = 1080;
    static constexpr int kDefaultHeight = 1920;

    static int Width();
    static int Height();
    // Sizes below one pixel are ignored: a minimised window must not collapse the layout.
    static void SetSize(int width, int height);
    static void Reset();
};

}  // namespace Engine
