/*
 * Keeps the current row of a table and, in LogDetailWidget, shows it as HTML next to the help page
 * of its message code. setRow() stores the row first and draws it only if the pane is on view or
 * the caller forces it; gotVisible() forces the stored row through the same virtual method, so a
 * pane that was hidden catches up. A row without a help page changes the row view alone.
 */
#include "gui/lists/detailwidget.h"
#include "gui/kit/localfiles.h"

#include <QDockWidget>
#include <QFile>
#include <QIcon>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "gui/kit/appdir.h"
#include "gui/kit/inerttext.h"
#include "gui/lists/listresources.h"
#include "gui/lists/logrows.h"
#include "runtime/qt/codec.h"

DetailWidget::DetailWidget(QWidget *parent) : QWidget(parent)
{
}

// The base class only keeps the text; its force flag matters to overrides that draw.
void DetailWidget::setRow(const QString &rowText, bool)
{
    row = rowText;
}

void DetailWidget::gotVisible()
{
    setRow(row, true);
}

LogDetailWidget::LogDetailWidget(QWidget *parent)
    : DetailWidget(parent), parser(new LogRowParser(this)), tabs(new QTabWidget(this)),
      contextHelp(new InertTextBrowser(this)), rowDetail(new InertTextBrowser(this))
{
    // The resources must be registered before the tab below loads its icon from them.
    initListResources();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tabs);
    tabs->addTab(contextHelp, QIcon(QStringLiteral(":/res/help.svg")), tr("Context Help"));
    tabs->addTab(rowDetail, tr("Row Detail"));
    tabs->setCurrentWidget(contextHelp);
}

QString LogDetailWidget::helpDirectory()
{
    static QString directory;
    // Worked out at the first call and kept for later ones.
    if (directory.isEmpty())
        directory = applicationDir() + QStringLiteral("/doc/html/");
    return directory;
}

void LogDetailWidget::setRow(const QString &rowText, bool force)
{
    row = rowText;
    // Outside a dock the pane is always shown.
    auto *dock = qobject_cast<QDockWidget *>(parentWidget());
    // The row is already stored at this point, so gotVisible() can draw it later. Skipping here
    // spares a hidden dock the parsing and the file access for each row.
    if (!force && dock && dock->isHidden())
        return;

    QString html = rowText;
    // The ampersand goes first. Done last, it would escape the others' results again: a "<" would
    // become "&lt;" and then "&amp;lt;".
    html.replace(QLatin1Char('&'), QLatin1String("&amp;"))
        .replace(QLatin1Char('<'), QLatin1String("&lt;"))
        .replace(QLatin1Char('>'), QLatin1String("&gt;"));
    // Copied before the page's own tags are put in front, so the field table below is cut from the
    // row alone.
    const QString escaped = html;
    html.prepend(QLatin1String("<html><head></head><body>"));

    // The parser gets the row unescaped, since the entities would be taken for part of its
    // columns.
    parser->setLine(rowBytes(rowText), -1);
    const QString code = parser->columnText(LogRowDescriptor::MsgID, Qt::DisplayRole);
    if (code.endsWith(QLatin1String("-I"))) {
        static const QRegularExpression head(QStringLiteral(" [A-Z]{4}-[0-9]{3}-I "));
        // The fields start after the code and its blank, as after " ABCD-123-I ". Without a match
        // the field list is empty and the table has one blank row.
        const QRegularExpressionMatch m = head.match(escaped);
        const QString fields = m.hasMatch() ? escaped.mid(m.capturedEnd()) : QString();
        html += QLatin1String("<table border='1' cellspacing='0' cellpadding='2'>");
        for (const QString &field : fields.split(QLatin1Char(' '))) {
            // "user=bob" gives the cells user and bob; "user=" or a bare word gives a non-breaking
            // space, so the second cell is still drawn.
            const QStringList parts = field.split(QLatin1Char('='));
            const QString value = parts.size() > 1 ? parts.at(1).trimmed() : QString();
            html += QLatin1String("<tr><td>") + parts.at(0).trimmed() + QLatin1String("</td><td>") +
                    (value.isEmpty() ? QStringLiteral("&nbsp;") : value) + QLatin1String("</td></tr>");
        }
        html += QLatin1String("</table>");
    }
    html += QLatin1String("</body></html>");
    rowDetail->setHtml(html);

    // Only a module and a number name a page: nothing else reaches the file system.
    const QString key = LogRowDescriptor::helpKey(code);
    if (key.isEmpty())
        return;
    QFile page;
    if (QString why; !openRegularFile(page, helpDirectory() + key + QStringLiteral(".6.html"),
                                      QIODevice::ReadOnly | QIODevice::Text, &why))
        return;
    contextHelp->setHtml(fromEightBitToNul(page.readAll()));
}

void LogDetailWidget::displayEmbeddedHelp()
{
    if (auto *dock = qobject_cast<QDockWidget *>(parentWidget()))
        dock->setVisible(true);
    tabs->setCurrentWidget(contextHelp);
}
