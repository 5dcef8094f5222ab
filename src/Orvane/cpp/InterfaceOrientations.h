#pragma once

#include <QtGlobal>

// The interface orientations the platform may rotate to, in the bits of UIKit's
// UIInterfaceOrientationMask, which is what the phone's view controller is handed. On a
// desktop the window manager decides and the mask is only kept: nothing rotates the window.
namespace InterfaceOrientation {
constexpr uint Portrait = 0x02;
constexpr uint PortraitUpsideDown = 0x04;
constexpr uint LandscapeRight = 0x08;
constexpr uint LandscapeLeft = 0x10;
} // namespace InterfaceOrientation

// Stores the mask; 0 until the first form sets it. Main thread.
void setSupportedInterfaceOrientations(uint mask);
uint supportedInterfaceOrientations();
