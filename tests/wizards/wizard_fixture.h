#pragma once
// An editor window on a fixture of this folder, its printed configuration, and the
// helpers the wizard tests share to find nodes and show a wizard.
#include "cml/llcfg.h"
#include "cml/tree.h"
#include "gui/cmltree/elemeditor.h"
#include "gui/cmltree/tigcmlcfg.h"
#include "gui/editor/messagelist.h"
#include "gui/kit/treemodelbase.h"
#include "gui/wizards/gcmlwizard.h"
#include "tests/cmltree/pane_fixture.h"
#include "tests/editor/editor_fixture.h"

#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

namespace wizard_fixture {

using pane_fixture::itemOf;
using pane_fixture::son;

inline QString fixture(const QString &name)
{
    return qEnvironmentVariable("VELKOR_WIZARD_FIXTURES") + QLatin1Char('/') + name;
}

inline cml_node *gw()
{
    return son(llcfg.root(), cml_sect, "gw");
}

// The first son of parent whose schema keyword is keyword.
inline cml_node *sonOfType(cml_node *parent, const char *keyword)
{
    for (cml_node *n = parent ? parent->son : nullptr; n; n = n->next)
        if (n->cdf && qstrcmp(n->cdf->keyword, keyword) == 0)
            return n;
    return nullptr;
}

inline QString text(cml_node *node)
{
    LLCfgPoolScope scope(false);
    return QString::fromLatin1(llcfg.subtreeText(node)).trimmed();
}

// The editor on a fixture, its printed text, and a wizard shown on it.
struct Session
{
    // The first answer goes to the box that reports the loading.
    explicit Session(const QString &file, QStringList answers = {}) : editor(fixture(file), QStringList{"OK"} + answers)
    {
        before = printed();
    }
    QByteArray printed() { return pane_fixture::savedText(dir.filePath(QStringLiteral("out.cml"))); }
    bool blocked() { return editor.window->model()->signalsBlocked(); }

    QTemporaryDir dir;
    OpenedEditor editor;
    QByteArray before;
};

inline bool showWizard(GCMLWizard &wizard)
{
    wizard.show();
    return QTest::qWaitForWindowExposed(&wizard);
}

// A node with its subtree as the configuration prints it.
inline QString sectionText(cml_node *node)
{
    TIGCMLCfg *item = node ? itemOf(node) : nullptr;
    return item ? item->getExpanded(node, false).trimmed() : QString();
}

// Types text into the value editor registered under label; whether it is valid then.
inline bool type(GCMLWizard &wizard, const QString &label, const QString &value)
{
    ElemEditor *editor = wizard.editors.value(label);
    auto *line = editor && editor->lineEditorWidget() ? editor->lineEditorWidget()->findChild<QLineEdit *>() : nullptr;
    if (!line)
        line = editor ? editor->findChild<QLineEdit *>() : nullptr;
    if (!line)
        return false;
    // Into the field first, as a click would go: the hint the field shows goes.
    QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
    QCoreApplication::sendEvent(line, &in);
    line->clear();
    QTest::keyClicks(line, value);
    return editor->isValid();
}

// The keywords of the system's sons in order, each section with its name.
inline QStringList systemSons()
{
    QStringList sons;
    for (cml_node *n = gw() ? gw()->son : nullptr; n; n = n->next)
        if (n->cdf)
            sons << QString::fromLatin1(n->cdf->keyword)
                        + (n->type == cml_sect && n->string ? " " + QString::fromLatin1(n->string.get()) : QString());
    return sons;
}

// The verifier's messages on the whole configuration, empty when it verifies.
inline QString verified(GCMLWidget *window)
{
    CmlErrWidget check(nullptr, window, false);
    return check.refresh() == 0 ? QString() : check.messages.join(QLatin1Char('\n'));
}

// Saves the configuration as the editor does, closes the editor and opens the saved file
// in a new one: what that load reported beyond the first load's words, empty when it
// opened as the first did.
inline QString reopened(Session &s)
{
    const QString file = s.dir.filePath(QStringLiteral("saved.cml"));
    if (!s.editor.window || !s.editor.window->saveAs(file))
        return QStringLiteral("not saved");
    s.editor.window->kill();
    if (!QTest::qWaitFor([&] { return s.editor.window.isNull(); }, patience))
        return QStringLiteral("the first editor stayed");
    OpenedEditor again(file, {});
    const QString first = s.editor.boxes.texts.value(0);
    if (again.opened && again.boxes.texts.value(0) == first)
        return QString();
    return QStringLiteral("opened: ") + (again.opened ? "yes\n" : "no\n") + again.boxes.texts.join('\n');
}

// The wizard's picture among the artefacts of the run.
inline bool shoot(QWizard &wizard, const QString &name)
{
    const QString dir = qEnvironmentVariable("VELKOR_ARTEFACTS");
    QDir().mkpath(dir);
    QCoreApplication::processEvents();
    return wizard.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

}  // namespace wizard_fixture
