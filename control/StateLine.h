#pragma once
// What the window's state line tells, as data: news of an action (it expires after a while, or
// when the records it was about are cleared), or a state that holds as long as it holds (the
// record limit reached, a file being read or written). The window shows Text() in its label,
// red for the limit, with Hint() as the tool tip; it redraws on changed().

#include <QObject>
#include <QString>
#include <QTimer>

enum class TStateKind { None, Event, Limit, Busy };

class TStateLine : public QObject {
    Q_OBJECT
public:
    static constexpr int kNewsMs = 30000;

    explicit TStateLine(QObject* parent = nullptr);

    // An empty text clears the line whatever the kind. A hint is kept for a state only.
    void Say(const QString& text, TStateKind kind, const QString& hint = {});
    void Clear() { Say({}, TStateKind::None); }
    // Clears the line only while it says that kind (the limit no longer holds, a file is done).
    void ClearIf(TStateKind kind);

    const QString& Text() const { return text_; }
    TStateKind Kind() const { return kind_; }
    const QString& Hint() const { return hint_; }
    // How long news stays (tests shorten it).
    void SetNewsMs(int ms) { expiry_.setInterval(ms); }

signals:
    void changed();

private:
    QString text_, hint_;
    TStateKind kind_ = TStateKind::None;
    QTimer expiry_;
};
