#pragma once

#include <functional>

#include <QDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QString>

class QDialogButtonBox;
class QGridLayout;
class QLabel;
class QPlainTextEdit;
class QTextDocument;
class QTextEdit;
class QPushButton;
class QVBoxLayout;

// One line of text with a chosen echo mode (the passphrase question, for one).
class InputDialog : public QDialog
{
    Q_OBJECT

public:
    InputDialog(QWidget *parent, const QString &title, const QString &label, QLineEdit::EchoMode echoMode);

    static QString getText(QWidget *parent, const QString &title, const QString &label,
                           QLineEdit::EchoMode echoMode, bool *ok = nullptr);

    QVBoxLayout *vboxLayout;
    QLabel *label;
    QLineEdit *lineEdit;
    QWidget *widget;
    QDialogButtonBox *buttonBox;
};

// Free text, optionally on one line only and optionally prepared to stand between
// single quotes in a shell command.
class StringInputDialog : public QDialog
{
    Q_OBJECT

public:
    StringInputDialog(QWidget *parent, const QString &title, const QString &label, const QString &text,
                      int lineMode, int shellQuote);

    QString value(bool trimmed) const;

    static QString getText(QWidget *parent, const QString &title, const QString &label, const QString &text,
                           int lineMode, int shellQuote);
    // The same; REFUSAL gives the reason why a typed text cannot be taken ("" when it can):
    // the reason is shown and the dialog stays open with the text.
    static QString getText(QWidget *parent, const QString &title, const QString &label, const QString &text,
                           int lineMode, int shellQuote, const std::function<QString(const QString &)> &refusal);

    std::function<QString(const QString &)> refusal;

    QGridLayout *gridLayout;
    QLabel *label;
    QPlainTextEdit *textEdit;
    QDialogButtonBox *buttonBox;

public slots:
    void textChanged();

    void accept() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int lineMode;
    int shellQuote;
};

// A field whose text was refused for its first such CHARACTER: focused, scrolled into view
// and that character selected (with the marks typed on its letter), the text kept as typed.
void markRefusedCharacter(QLineEdit *edit, const QString &character);
// The same in a text field, for the first character the appliance's set cannot hold.
void markRefusedCharacter(QTextEdit *edit);
void markRefusedCharacter(QPlainTextEdit *edit);

// A text field's text as typed: toPlainText() gives a no-break space as a plain blank.
QString typedText(const QTextDocument *document);

// One line of text that REFUSAL may refuse ("" when it takes the text): the reason is shown
// and the dialog stays open with the text, as a refused field in a form does.
class CheckedInputDialog : public QInputDialog
{
    Q_OBJECT

public:
    CheckedInputDialog(QWidget *parent, const QString &title, const QString &label, const QString &text,
                       const std::function<QString(const QString &)> &refusal);

    // The typed text once accepted, null when cancelled.
    static QString getText(QWidget *parent, const QString &title, const QString &label, const QString &text,
                           const std::function<QString(const QString &)> &refusal);

    void done(int result) override;

private:
    std::function<QString(const QString &)> refusal;
};

// Tries a regular expression on a sample text and shows where it matches last.
class RegExpTesterDialog : public QDialog
{
    Q_OBJECT

public:
    explicit RegExpTesterDialog(const QString &regExp, QWidget *parent = nullptr);

    QGridLayout *gridLayout;
    QLabel *label_2;
    QLineEdit *regExpLineEdit;
    QLabel *label_3;
    QLineEdit *testTextLineEdit;
    QLabel *label_4;
    QLabel *lblNot;
    QLabel *lblYes;
    QLabel *lblResult;
    QPushButton *okButton;
    QPushButton *cancelButton;

public slots:
    void regExpChanged(const QString &);
    void refreshReslut();
};
