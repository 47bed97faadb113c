#pragma once
// Loads the system's font configuration on a thread of its own while the application object is
// made. Reading fontconfig's configuration files is the largest single step before the window can
// measure its first text, and nothing before the first font needs it, so it runs beside the
// display connection and the platform plugin instead of after them.
//
//   TFontConfigPreload fonts;           // before the QApplication
//   QApplication app(argc, argv);
//   fonts.Wait();                       // before the first font is used

#include <thread>

class TFontConfigPreload {
public:
    TFontConfigPreload();
    ~TFontConfigPreload();
    TFontConfigPreload(const TFontConfigPreload&) = delete;
    TFontConfigPreload& operator=(const TFontConfigPreload&) = delete;

    // Returns once the configuration is loaded (or its loading failed: Qt then tries again and
    // reports as it always does).
    void Wait();

private:
    std::thread loader_;
};
