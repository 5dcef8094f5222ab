#pragma once

#include <QObject>

class QQuickItem;

// Qt Quick Controls 1 makes a new style component (Settings.styleComponent) for each control
// that takes its default style and for each ScrollView's focus frame (a TextArea is a ScrollView
// too), and makes it a child of the module's Settings object, which lives as long as the engine:
// each such control made leaves its component behind. A control's own style can be given by name
// instead; a focus frame's cannot, as the frame is inside the control.
class Controls1Styles : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Makes the control the parent of every such component that it or its parts hold, so that
    // the components go with it.
    Q_INVOKABLE void adopt(QQuickItem *control) const;
};
