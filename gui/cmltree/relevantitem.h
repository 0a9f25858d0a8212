#pragma once

#include <QIcon>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

// One row exchanged between the editor window and the relevants dock: a component or a
// section relevant for the chosen components. `node` holds the tree item as a QObject
// pointer, so two rows are about the same node when their values are equal.
struct RelevantItem
{
    QString text;
    QString details;
    QVariant node;
    QIcon icon;
    bool hidden = false;
};

Q_DECLARE_METATYPE(RelevantItem)
