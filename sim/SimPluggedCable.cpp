#include "sim/SimPluggedCable.h"

namespace {
// How often the replay's position is looked at; one quiet look later the cable is pulled, so
// the report handed out last has reached the program by then.
constexpr int kPollMs = 25;
} // namespace

TSimPluggedCable::TSimPluggedCable(TSimHidBus& bus, std::shared_ptr<TSimSerialCable> cable,
                                   TSimHidInterface description)
    : bus_(bus), cable_(std::move(cable)), description_(std::move(description)) {
    poll_.setInterval(kPollMs);
    connect(&poll_, &QTimer::timeout, this, &TSimPluggedCable::Check);
    away_.setSingleShot(true);
    away_.setTimerType(Qt::PreciseTimer); // away no shorter than the file says
    connect(&away_, &QTimer::timeout, this, [this] {
        LimitFramesToNextUnplug();
        Plug();
    });
}

void TSimPluggedCable::Plug() {
    if (!IsPlugged())
        devInstance_ = bus_.Plug(description_);
}

void TSimPluggedCable::Unplug() {
    if (!IsPlugged())
        return;
    bus_.Unplug(devInstance_);
    cable_->Unplugged();
    devInstance_ = 0;
    ++timesUnplugged_;
}

void TSimPluggedCable::FollowUnplugs(std::vector<TReplayUnplug> unplugs) {
    unplugs_ = std::move(unplugs);
    nextUnplug_ = 0;
    LimitFramesToNextUnplug();
    if (!unplugs_.empty())
        poll_.start();
}

void TSimPluggedCable::LimitFramesToNextUnplug() {
    if (nextUnplug_ >= unplugs_.size()) {
        cable_->SetFrameBudget(-1);
        return;
    }
    const int sent = cable_->FramesSent();
    cable_->SetFrameBudget(std::max(0, int(unplugs_[nextUnplug_].beforeFrame) - sent));
}

void TSimPluggedCable::Check() {
    if (nextUnplug_ >= unplugs_.size()) {
        poll_.stop();
        return;
    }
    if (!IsPlugged() || away_.isActive())
        return;
    const bool drained = cable_->FramesSent() >= int(unplugs_[nextUnplug_].beforeFrame) &&
                         cable_->ReportsWaiting() == 0;
    quietPolls_ = drained ? quietPolls_ + 1 : 0;
    if (quietPolls_ < 2)
        return;
    quietPolls_ = 0;
    const int seconds = unplugs_[nextUnplug_].seconds;
    ++nextUnplug_;
    Unplug();
    away_.start(seconds * 1000);
}
