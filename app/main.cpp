// Program entry: one window, the event loop until the application is told to terminate.
//
// Without options the program uses the machine's HID devices only. --simulate puts the simulated
// "USB to Serial" cable with an RX47 logger on a simulated HID bus (--simulate=FILE replays
// recorded frames; at the end of the file the logger falls silent), and --connect presses
// Connect once the window is up.

#include "app/AppOptions.h"
#include "app/TFCOMM.h"
#include "display/FontConfigPreload.h"
#include "sim/SimulatedCableBus.h"

#include <QApplication>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    // Read before the application object exists: --help and a wrong command line need no display.
    const TAppOptions options = ParseAppOptions(ArgumentList(argc, argv));
    if (!options.error.isEmpty()) {
        fprintf(stderr, "%s\n", qPrintable(options.error));
        return 2;
    }
    if (options.help) {
        fprintf(stdout, "%s", qPrintable(AppUsage()));
        return 0;
    }

    // The bus outlives the window, whose HID controller and devices use it. A replay file that
    // cannot be read is a wrong command line too, answered before anything needs a display.
    TSimulatedCableBus simulated;
    if (options.simulate) {
        simulated = MakeSimulatedCableBus(TSimCablePacing::RealTime(), options.replayFile);
        if (!simulated.bus) {
            fprintf(stderr, "rx47: %s\n", qPrintable(simulated.error));
            return 2;
        }
    }

    TFontConfigPreload fonts;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString());
    fonts.Wait();

    TFCOMMEnvironment environment;
    environment.hidPlatform = simulated.bus.get(); // null: the machine's platform
    TFCOMM window(environment);
    window.show();
    if (options.connect) // after the question about a recording left behind, if there is one
        window.AfterStartup([&window] { window.USBCon->click(); });
    return QApplication::exec();
}
