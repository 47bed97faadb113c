#include "display/FontConfigPreload.h"

#include <fontconfig/fontconfig.h>

// FcInit sets fontconfig's process-wide configuration once; Qt's font database later finds it
// set and uses it. fontconfig guards that configuration itself, so a Qt call that races this one
// costs a second load at worst, never a wrong one.
TFontConfigPreload::TFontConfigPreload() : loader_([] { FcInit(); }) {}

TFontConfigPreload::~TFontConfigPreload() {
    Wait();
}

void TFontConfigPreload::Wait() {
    if (loader_.joinable())
        loader_.join();
}
