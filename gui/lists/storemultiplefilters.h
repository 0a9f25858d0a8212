#pragma once

#include <QDialog>
#include <QPointer>

#include "ui_storemultiplefilters.h"

class TIMatcherRootBase;

// Stores several filters or markers of one container as one set, by name or in a file.
class StoreMultipleFilters : public QDialog, public Ui_StoreMultipleFilters
{
    Q_OBJECT

public:
    StoreMultipleFilters(QWidget *parent, TIMatcherRootBase *container);

public slots:
    void ok();
    void cancel();

private:
    QPointer<TIMatcherRootBase> container;
};
