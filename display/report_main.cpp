// rx47-report --out FILE: reads a report document (records/LabReport.h) on standard input and
// writes the A4 PDF report. rx47-cli runs it with the offscreen platform, so it needs no display.

#include "base/FileWrite.h"
#include "display/LabReportPages.h"

#include <QFile>
#include <QGuiApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const qsizetype at = arguments.indexOf(QStringLiteral("--out"));
    if (at < 0 || at + 1 >= arguments.size()) {
        std::fputs("Usage: rx47-report --out FILE < report document\n", stderr);
        return 2;
    }
    const QString out = arguments[at + 1];
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) {
        std::fputs("rx47-report: cannot read standard input\n", stderr);
        return 1;
    }
    QString error;
    const auto report = ParseLabReportDocument(in.readAll(), &error);
    QByteArray pdf;
    if (report)
        pdf = LabReportPdf(*report, &error);
    if (!pdf.isEmpty())
        error = WriteWholeFile(out, pdf);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "rx47-report: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
