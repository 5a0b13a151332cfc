/*
 * Holds the surface size in two shared ints that start at the defaults; SetSize changes both or,
 * if either is below 1, neither.
 */
#include "engine/ui/Screen.h"

namespace Engine {
namespace {
int g_width = Screen::kDefaultWidth;
int g_height = Screen::kDefaultHeight;
}  // namespace

int Screen::Width() {
    return g_width;
}
int Screen::Height() {
    return g_height;
}

void Screen::SetSize(int width, int height) {
    if (width < 1 || height < 1) return;
    g_width = width;
    g_height = height;
}

void Screen::Reset() {
    g_width = kDefaultWidth;
    g_height = kDefaultHeight;
}

}  // namespace Engine
