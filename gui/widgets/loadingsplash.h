// The loading splash: a borderless picture with a bar and a line of text,
// shown while every image is loaded at start.
#pragma once

#include "base/logs.h"

#include <QPointer>
#include <QWidget>

class QFrame;
class QLabel;

class TxLoading : public QWidget
{
    Q_OBJECT

public:
    explicit TxLoading(QWidget* parent = nullptr);

    // Bar at 0, no progress text, shown.
    void Start();
    // Bar width = full width x fraction (0..1), its right edge fixed: the bar
    // grows from the right.
    void SetProgress(double fraction);
    // Progress text = the values formatted one after the other.
    void SetText(const TValueList& values);
    // Bar full, no progress text, closed.
    void Stop();
    void ApplyLanguage();

    QLabel* Label1; // progress text
    QLabel* Label2; // status text
    QLabel* Label3; // version, hidden
    QFrame* Shape1; // the bar
    QFrame* Shape2; // its frame

    // Full width and left edge of the bar, taken at the first creation.
    static int BarFullWidth;
    static int BarLeft;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// Null once the window is gone.
extern QPointer<TxLoading> xLoading;
