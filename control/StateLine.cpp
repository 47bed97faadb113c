#include "control/StateLine.h"

TStateLine::TStateLine(QObject* parent) : QObject(parent) {
    expiry_.setSingleShot(true);
    expiry_.setInterval(kNewsMs);
    connect(&expiry_, &QTimer::timeout, this, [this] { ClearIf(TStateKind::Event); });
}

void TStateLine::Say(const QString& text, TStateKind kind, const QString& hint) {
    text_ = text;
    kind_ = text.isEmpty() ? TStateKind::None : kind;
    hint_ = kind_ == TStateKind::Limit || kind_ == TStateKind::Busy ? hint : QString();
    // What an action did is news for a while; a state stays as long as it holds.
    if (kind_ == TStateKind::Event)
        expiry_.start();
    else
        expiry_.stop();
    emit changed();
}

void TStateLine::ClearIf(TStateKind kind) {
    if (kind_ == kind)
        Clear();
}
