#pragma once

#include <QPointer>

class TreeModelBase;

// Keeps a tree model silent while a run changes its rows (a wizard, an upload of
// certificates), and its view still meanwhile: a view that is not told of new rows paints
// the rows it remembers with the cells of whatever items hold those row numbers now, so
// it shows the picture it had until the model speaks again. Holds nest: only the
// outermost lets the model speak, and whoever ends it refreshes the model once.
class TreeModelHold
{
public:
    explicit TreeModelHold(TreeModelBase *model);
    ~TreeModelHold();
    TreeModelHold(const TreeModelHold &) = delete;
    TreeModelHold &operator=(const TreeModelHold &) = delete;

    // Ends the hold once; true when the model speaks again and wants its refresh.
    bool release();

private:
    QPointer<TreeModelBase> model;
    QPointer<QObject> still;
    bool outermost = false;
    bool held = true;
};
