#pragma once

#include <QObject>

class QQmlApplicationEngine;

// Qt Quick Controls 1 makes a new style component (Settings.styleComponent) for each control
// that takes its default style and for each ScrollView's focus frame (a TextArea is a ScrollView
// too), and makes it a child of the module's Settings object, which lives as long as the engine:
// each such control made leaves its component behind. A control's own style can be given by name
// instead; a focus frame's cannot, as the frame is inside the control.
//
// So each focus frame's component is handed, as soon as it is made, to the frame's own loader,
// and goes with it however the frame ends: also with a form whose build was dropped half done (a
// form asked for while the last one was still being built), which no handler of its own hears.
class Controls1Styles : public QObject
{
    Q_OBJECT
public:
    // From now on, for the engine's windows. Logs why when this Qt has no such Settings object.
    static void takeInFocusFrames(QQmlApplicationEngine *engine);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Controls1Styles(QQmlApplicationEngine *engine, QObject *settings);
    // Once the binding that asked for it has handed it to its loader.
    void placeLater(QObject *component);
    void place(QObject *component);

    QQmlApplicationEngine *m_engine;
};
