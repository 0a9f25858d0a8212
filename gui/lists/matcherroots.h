/*
 * Declares the root nodes of the filter and marker tree, their colour menu and the model of the
 * dock. The container flag is given at construction and decides the role of a node: a container
 * creates, loads and stores single nodes, while a single node has a name and holds conditions. The
 * dirty state is shared through the container, so single nodes ask it and report to it. The two
 * derived classes differ in when they emit dirtied(), and only filters have to be applied with
 * applyFilter().
 */
#pragma once

#include <QColor>
#include <QMenu>

#include "gui/kit/treemodelbase.h"
#include "gui/lists/matchertree.h"

// An individual filter or marker, or one of the two containers ("Filters", "Markers").
class TIMatcherRootBase : public TIMatcherBase
{
    Q_OBJECT

public:
    TIMatcherRootBase(RowDescriptor *rows, bool container);

    bool isValid() override;
    // A container is not the root of a matcher, so it answers null and callers have to expect
    // that.
    TIMatcherBase *matcherRoot() override { return container ? nullptr : this; }
    bool isDirty() override;
    bool canBeRemoved() override { return true; }
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) override;
    void setEditorData(QWidget *editor, const QModelIndex &index) override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) override;
    TIMatcherRootBase *containerRoot();

    QString name;
    // Decides between the two roles in most overridden methods, so a new override has to handle
    // both.
    bool container;
    QAction *renameAct;
    // Meaningful in a container. A single node below one does not use its own flag; ask isDirty()
    // instead of reading this.
    bool dirty = false;

signals:
    // Emitted by containers only, since single nodes pass setDirty() upwards.
    void dirtied();

public slots:
    void removeThisNodeAction() override;
    virtual void editName();
    virtual void storeMultiple();

protected:
    Qt::ItemFlags rootFlags(int column);
    // A single root's menu below its own entries: the node entries, conditions, saving.
    void addRootEntries(QMenu *menu);
};

class TIMatcherFilterRoot : public TIMatcherRootBase
{
    Q_OBJECT

public:
    TIMatcherFilterRoot(RowDescriptor *rows, bool container);
    TIMatcherFilterRoot(RowDescriptor *rows, const QDomElement &element);

    void setDirty(bool dirty) override;
    virtual bool isActive();
    QDomElement toDomElement(QDomDocument &doc) override;
    QMenu *buildContextMenu() override;
    QVariant data(int column, int role) override;
    Qt::ItemFlags flags(int column) override { return rootFlags(column); }
    TreeItemBase *clone() override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;

    // Number of the filter named last. Cloning a single filter raises it too.
    static int nameCounter;
    QAction *addFilterAct;
    QAction *applyFilterAct;
    QAction *storeMultipleAct;

signals:
    // Comes after the dirty flag is cleared and the model is refreshed, so isActive() is already
    // up to date for the receiver.
    void start();

public slots:
    void appendFilterRoot();
    void applyFilter();
};

// Colours of markers: the palette, then "Pick color...".
class ColorMenu : public QMenu
{
    Q_OBJECT

public:
    ColorMenu(const QString &title, const QColor &start, QWidget *parent = nullptr);
    // Changes only the colour with which the picker opens. It emits nothing and leaves the palette
    // entries alone.
    void setColor(const QColor &color) { startColor = color; }
    static const QStringList &palette();

signals:
    // Carries the colour as packed by TIMatcherMarkerRoot::colorToInt(), without alpha.
    void colorSelected(int color);

public slots:
    void colorActionSelected();
    void colorToBePicked();

private:
    QColor startColor;
};

class TIMatcherMarkerRoot : public TIMatcherRootBase
{
    Q_OBJECT

public:
    TIMatcherMarkerRoot(RowDescriptor *rows, bool container, const QColor &color);
    TIMatcherMarkerRoot(RowDescriptor *rows, const QDomElement &element);
    ~TIMatcherMarkerRoot() override;

    void setDirty(bool dirty) override;
    QDomElement toDomElement(QDomDocument &doc) override;
    QMenu *buildContextMenu() override;
    QVariant data(int column, int role) override;
    Qt::ItemFlags flags(int column) override;
    TreeItemBase *clone() override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) override;
    void setEditorData(QWidget *editor, const QModelIndex &index) override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) override;

    static int colorToInt(const QColor &color);
    static QColor intToColor(int value);
    static int nameCounter;

    // Column index counted from 0, or -1 to mark all columns.
    int markedColumn = -1;
    // Packed as red, green, blue from the high byte to the low one; use intToColor() to read it.
    int color = 0;
    QAction *addMarkerAct;
    QAction *changeColumnAct;
    // Owned by the marker and deleted in its destructor, since it has no parent.
    ColorMenu *colorMenu;
    QAction *storeMultipleAct;

public slots:
    void appendMarkerRoot();
    void changeMarkedColumn();
    void changeColor(int color);

private:
    void createMarkerActions();
    void autoLoad();
};

// The model of the "Filters and Markers" dock.
class TreeModelFilterMarker : public TreeModelBase
{
    Q_OBJECT

public:
    TreeModelFilterMarker(RowDescriptor *rows, QObject *parent);
    QStringList mimeTypes() const override;

private:
    // Becomes null by itself when the descriptor is destroyed, so test it before use.
    QPointer<RowDescriptor> rows;
};
