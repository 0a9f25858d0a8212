/*
 * Builds the about box in its constructor: a centred logo, a line of description, the version text
 * and an Ok button, stacked in one vertical layout. Expanding spacers between the rows share out
 * spare height, so the content stays evenly spread when the dialog grows. The version label is
 * created early to take its place in the layout and gets its real text last.
 */
#include "gui/kit/aboutdialog.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "gui/kit/dialoghelpers.h"
#include "gui/kit/viewresources.h"
#include "runtime/args.h"

namespace {

// Makes a new spacer on each call because a layout takes ownership of the item added to it, so one
// spacer cannot serve several gaps.
QSpacerItem *verticalGap()
{
    return new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
}

} // namespace

AboutDialog::AboutDialog() : QDialog(nullptr)
{
    // Runs before the first ":/res/" path is used for the logo below.
    initViewResources();
    setObjectName(QStringLiteral("AboutDialog"));
    resize(425, 282);
    setWindowTitle(tr("About Velkor GUI"));
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(6);
    layout->setContentsMargins(9, 9, 9, 9);
    auto *logoRow = new QHBoxLayout;
    logoRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    label_3 = new QLabel(this);
    label_3->setPixmap(QPixmap(QStringLiteral(":/res/velkor-transparent-32.svg")));
    label_3->setScaledContents(true);
    logoRow->addWidget(label_3);
    logoRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addLayout(logoRow);
    layout->addItem(verticalGap());
    label_2 = new QLabel(tr("Graphical user interface for the administration of Velkor."), this);
    label_2->setAlignment(Qt::AlignCenter);
    label_2->setWordWrap(true);
    layout->addWidget(label_2);
    layout->addItem(verticalGap());
    // Holds only a provisional text; the last statement of the constructor replaces it.
    version = new QLabel(tr("Version "), this);
    version->setObjectName(QStringLiteral("version"));
    version->setAlignment(Qt::AlignCenter);
    layout->addWidget(version);
    layout->addItem(verticalGap());
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok, Qt::Horizontal, this);
    buttonBox->setCenterButtons(true);
    layout->addWidget(buttonBox);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

    Qt::WindowFlags flags = windowFlags();
    // setWindowFlags hides a widget that is already visible, so the flags are changed here, before
    // the dialog is shown.
    setWindowFlags(withoutHelpButton(flags));
    // The program's version tag, then the configuration library's own.
    version->setText(tr("Version: ") + QCoreApplication::applicationVersion() + QLatin1Char('\n')
                     + tr("Library: ") + QString::fromLatin1(zev_version_tag));
}
