#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QPointer>
#include <QStringList>

#include <functional>

#include "gui/kit/treeitembase.h"

class ColumnMatcher;
class QMenu;
class RowDescriptor;
class RowParser;

// The MIME type of rows, subtrees and cells of one row type.
QString rowMimeType(const QString &rowType);
// The settings key of the recently used definition files of a row type.
QString recentFilesKey(const QString &rowType);

// Base of every node of the filter and marker trees: evaluation against a parsed row, the
// change state (kept by the roots), the editing menus, and the stored text form.
class TIMatcherBase : public TreeItemBase
{
    Q_OBJECT

public:
    explicit TIMatcherBase(RowDescriptor *rows);
    ~TIMatcherBase() override;

    virtual bool matches(RowParser *parser);
    virtual bool isDirty();
    virtual void setDirty(bool dirty);
    virtual QDomElement toDomElement(QDomDocument &doc);
    virtual TIMatcherBase *matcherRoot();
    virtual bool isValid();
    virtual QMenu *createLoadMenu();
    virtual QMenu *createDeleteMenu();
    virtual QMenu *createAutoLoadMenu();
    // The node's context menu, built anew for each request; the caller owns it.
    virtual QMenu *buildContextMenu();

    void contextMenu() override;
    QVariant data(int column, int role) override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    void insertChild(TreeItemBase *child, int row, bool notify) override;
    TreeItemBase *removeChild(int row) override;
    QMimeData *mimeData() override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;

    // Reads an element tree in the context of this node; the caller owns the result.
    TIMatcherBase *fromDomElement(const QDomElement &element, QObject *copyParent);
    QString mimeType() const;
    QString rowType() const;
    TIMatcherBase *parentMatcher();
    QWidget *dialogParent();
    // Stores a definition or set under the next number of the row type; gives the key.
    static QString storeText(const QString &rowType, const QString &text);
    static void rememberFile(const QString &rowType, const QString &path);
    // The one text form: an XML declaration and UTF-8, read back also from 8-bit files
    // without a declaration.
    static QByteArray documentBytes(const QDomDocument &doc);
    static bool parseBytes(const QByteArray &bytes, QDomDocument *doc);
    // Writes the whole file and checks every step; the error text when it failed.
    static QString writeDocument(const QString &path, const QDomDocument &doc);
    // Asks for a file name (save or open); replaced by tests.
    static std::function<QString(QWidget *, const QString &caption, bool save)> askFileName;

    RowDescriptor *rowDescriptor;
    QMenu *appendAtomMenu;
    QAction *appendAndAct;
    QAction *appendOrAct;
    QAction *appendNotAct;
    QAction *negateAct;
    QAction *removeNegationAct;
    QAction *saveToFileAct;
    QAction *saveToRegistryAct;

public slots:
    void appendConjunction();
    void negateThis();
    void removeNegation();
    void appendAtom();
    void doSerialize();
    void doDelete();
    void doDeserialize(const QString &fileName);
    void doDeserialize();
    void doDeserializeFromFile();
    void doToggleAutoMarker();

protected:
    void editColumn(int column);
    QList<QAction *> storedEntries(bool withIcons, bool *anyKey);
    // The entries every inner node's menu has: removing, then appending a conjunction.
    void addNodeEntries(QMenu *menu);
};

// One condition: a column, an operator and a pattern.
class TIMatcherAtom : public TIMatcherBase
{
    Q_OBJECT

public:
    TIMatcherAtom(RowDescriptor *rows, int column, const QString &value);
    TIMatcherAtom(RowDescriptor *rows, const QDomElement &element);

    bool matches(RowParser *parser) override;
    QDomElement toDomElement(QDomDocument &doc) override;
    bool isValid() override;
    QMenu *buildContextMenu() override;
    QVariant data(int column, int role) override;
    Qt::ItemFlags flags(int column) override;
    TreeItemBase *clone() override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) override;
    void setEditorData(QWidget *editor, const QModelIndex &index) override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) override;

    virtual void setOperator(int op);
    void setPattern(const QString &text);
    int column() const { return columnNumber; }
    int op() const { return operatorNumber; }
    const QString &pattern() const { return patternText; }

    // Chooses an entry of the drop menu; replaced by tests (the data of the chosen action, -1 none).
    static std::function<int(QMenu *)> chooseDropEntry;

public slots:
    void changeRelation();
    void changePattern();

private:
    void createAtomActions();

    int columnNumber;
    ColumnMatcher *matcher;
    int operatorNumber = 0;
    QString patternText;
    QByteArray patternBytes;
    QAction *changeRelationAct = nullptr;
    QAction *changePatternAct = nullptr;
};

// And, Or, Not.
class TIMatcherConjunction : public TIMatcherBase
{
    Q_OBJECT

public:
    enum Kind { And, Or, Not };
    static const QStringList &kindNames();

    TIMatcherConjunction(RowDescriptor *rows, int kind);
    TIMatcherConjunction(RowDescriptor *rows, const QDomElement &element);

    bool matches(RowParser *parser) override;
    QDomElement toDomElement(QDomDocument &doc) override;
    bool isValid() override;
    QMenu *buildContextMenu() override;
    QVariant data(int column, int role) override;
    Qt::ItemFlags flags(int column) override;
    TreeItemBase *clone() override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) override;
    void setEditorData(QWidget *editor, const QModelIndex &index) override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) override;

    int kind;

public slots:
    virtual void changeOp();

private:
    QAction *changeOpAct;
};
