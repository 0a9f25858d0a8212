#include "gui/kit/inerttext.h"

#include <QImage>
#include <QTextDocument>
#include <QUrl>

namespace {

// Qt's own sign for a picture it could not show, from the library's compiled resources;
// an empty picture where it is not there. A null picture would make the document read the
// file itself.
QImage placeholder()
{
    static const QImage image = [] {
        QImage sign(QStringLiteral(":/qt-project.org/styles/commonstyle/images/file-16.png"));
        if (sign.isNull()) {
            sign = QImage(16, 16, QImage::Format_ARGB32);
            sign.fill(Qt::transparent);
        }
        return sign;
    }();
    return image;
}

} // namespace

QVariant inertResource(int type)
{
    if (type == QTextDocument::ImageResource)
        return placeholder();
    // Not null: a null answer is taken as "not found" and the file opened after all.
    return QString(QLatin1String(""));
}

InertDocument::InertDocument(QObject *parent) : QTextDocument(parent)
{
}

QVariant InertDocument::loadResource(int type, const QUrl &)
{
    return inertResource(type);
}

InertTextBrowser::InertTextBrowser(QWidget *parent) : QTextBrowser(parent)
{
}

QVariant InertTextBrowser::loadResource(int type, const QUrl &)
{
    return inertResource(type);
}

void InertTextBrowser::doSetSource(const QUrl &name, QTextDocument::ResourceType type)
{
    // Only a move within the page shown: nothing else is loaded.
    if (name.scheme().isEmpty() && name.host().isEmpty() && name.path().isEmpty() && name.hasFragment())
        QTextBrowser::doSetSource(name, type);
}

InertTextEdit::InertTextEdit(QWidget *parent) : QTextEdit(parent)
{
}

QVariant InertTextEdit::loadResource(int type, const QUrl &)
{
    return inertResource(type);
}
