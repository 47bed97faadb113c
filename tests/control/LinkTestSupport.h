#pragma once
// A listener that keeps everything the link controller tells, for the link tests; each test makes
// the controller on a simulated HID bus of its own.

#include "control/LinkController.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

struct TLinkTold : ILinkListener {
    uint32_t baudRate = 2400;
    TDecodeSettings settings{".", false};

    QStringList captions;
    int selectedRow = -2; // -2: no list told yet
    int listChanges = 0;
    int usbDowns = 0;
    int serialDowns = 0;
    std::vector<std::optional<TMeasurement>> frames; // complete decodes, in order
    int incompleteFrames = 0;
    QStringList history, trace, messages;
    // Runs inside FrameDecoded after the frame was kept (a test makes the window's work fail, or
    // acts from inside the delivery).
    std::function<void()> onFrame;

    uint32_t LineBaudRate() override { return baudRate; }
    TDecodeSettings DecodeSettings() override { return settings; }
    void DeviceListChanged(const QStringList& lines, int row) override {
        captions = lines;
        selectedRow = row;
        ++listChanges;
    }
    void UsbLinkDown() override { ++usbDowns; }
    void SerialLinkDown() override { ++serialDowns; }
    void FrameDecoded(const std::optional<TMeasurement>& measurement, bool complete) override {
        if (!complete) {
            ++incompleteFrames;
            return;
        }
        frames.push_back(measurement);
        if (onFrame)
            onFrame();
    }
    void HistoryLine(const QString& line) override { history << line; }
    void TraceLine(const QString& line) override { trace << line; }
    void Message(const QString& text) override { messages << text; }

    // The history lines that start with `prefix`.
    int HistoryCount(const QString& prefix) const {
        int n = 0;
        for (const QString& line : history)
            n += line.startsWith(prefix) ? 1 : 0;
        return n;
    }
    std::vector<int> Humidities() const {
        std::vector<int> tenths;
        for (const auto& frame : frames)
            tenths.push_back(frame && frame->HumidityTenths ? *frame->HumidityTenths : -1);
        return tenths;
    }
};
