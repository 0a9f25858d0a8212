#include "gui/kit/plaintext.h"
#include "gui/kit/inerttext.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QChildEvent>
#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QWhatsThis>
#include <QWidget>

// Named on the kit's link line, so that every program linking the kit has the rules.
extern "C" {
extern const int velkor_plain_text_rules;
const int velkor_plain_text_rules = 1;
}

namespace {

const char richMark[] = "velkorRichToolTips";

// The widget's own mark, or its view's for the viewport of an item view.
bool richToolTipsFor(const QWidget *widget)
{
    if (!widget)
        return false;
    if (widget->property(richMark).toBool())
        return true;
    const auto *area = qobject_cast<const QAbstractScrollArea *>(widget->parentWidget());
    return area && area->viewport() == widget && area->property(richMark).toBool();
}

// A widget's format is set before it is first laid out or painted, which is when Qt
// reads its text: at its polish. The tooltip's label is made anew for every tooltip shown, and
// kept while the tip moves from widget to widget: each widget asks for its own format.
class PlainTextRules : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *object, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Polish:
            polish(object);
            break;
        case QEvent::ToolTip:
            if (tip && object->isWidgetType())
                setTipFormat(tip, richToolTipsFor(static_cast<QWidget *>(object)));
            break;
        case QEvent::WhatsThis:
            return showWhatsThis(object, static_cast<QHelpEvent *>(event));
        case QEvent::ChildAdded:
            adoptDocument(object);
            break;
        default:
            break;
        }
        return false;
    }

private:
    QPointer<QLabel> tip;

    static void setTipFormat(QLabel *label, bool rich)
    {
        const Qt::TextFormat format = rich ? Qt::AutoText : Qt::PlainText;
        if (label->textFormat() == format)
            return;
        // What it shows now is another widget's text: never read in the new format.
        label->clear();
        label->setTextFormat(format);
    }

    void polish(QObject *object)
    {
        if (object->inherits("QTipLabel")) {
            tip = static_cast<QLabel *>(object);
            setTipFormat(tip, richToolTipsFor(tip->parentWidget()));
        } else if (auto *box = qobject_cast<QMessageBox *>(object)) {
            if (box->textFormat() == Qt::AutoText)
                box->setTextFormat(Qt::PlainText);
        } else if (auto *label = qobject_cast<QLabel *>(object)) {
            if (label->textFormat() == Qt::AutoText)
                label->setTextFormat(Qt::PlainText);
        }
    }

    // A widget's document reads the files its HTML names unless its parent answers for it, and
    // Qt gives no other hook that comes before the read (a label's format is no help: its own
    // words are rich too). The widget's text control makes the document, then its layout, a
    // child told here, before any text is set: from then on the document is a child of an
    // inert one of the control's own, which goes with the control. A document made in code
    // gets its text before any child: those are the kit's InertDocument (a suite check reads
    // the built code for others).
    static void adoptDocument(QObject *object)
    {
        static bool making = false;
        auto *document = qobject_cast<QTextDocument *>(object);
        if (making || !document || qobject_cast<InertDocument *>(document))
            return;
        QObject *control = document->parent();
        if (!control || !control->inherits("QWidgetTextControl"))
            return;
        making = true;
        auto *inert = new InertDocument(control);
        making = false;
        document->setParent(inert);
    }

    // Qt's own answer, with the text shown as it is.
    static bool showWhatsThis(QObject *object, QHelpEvent *event)
    {
        auto *widget = qobject_cast<QWidget *>(object);
        if (!widget || widget->whatsThis().isEmpty() || richToolTipsFor(widget))
            return false;
        QWhatsThis::showText(event->globalPos(), Qt::convertFromPlainText(widget->whatsThis(), Qt::WhiteSpaceNormal),
                             widget);
        return true;
    }
};

void installPlainTextRules()
{
    QCoreApplication::instance()->installEventFilter(new PlainTextRules(QCoreApplication::instance()));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installPlainTextRules)

void markRichToolTips(QWidget *widget)
{
    widget->setProperty(richMark, true);
}

QString richEscaped(const QString &text)
{
    QString escaped = text.toHtmlEscaped();
    escaped.replace(QLatin1Char('\''), QLatin1String("&#39;"));
    return escaped;
}

QString withoutMnemonics(const QString &text)
{
    return QString(text).replace(QLatin1Char('&'), QLatin1String("&&"));
}

QString elidedInTheMiddle(const QString &text, int length)
{
    if (text.size() <= length)
        return text;
    const int half = length / 2;
    return text.left(half) + QChar(0x2026) + text.right(length - half);
}
