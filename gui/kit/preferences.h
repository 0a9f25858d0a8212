#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>

class QCheckBox;
class QDialogButtonBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;

// One settings-bound widget: a row bound to a key, or a page carrying its tab title.
class Preference : public QWidget
{
    Q_OBJECT

public:
    explicit Preference(const QString &name);

    const QString &name() const { return m_name; }
    QVariant value(const QVariant &defaultValue) const;
    void setValue(const QVariant &v);

public slots:
    virtual void restoreDefaultValue();
    virtual void storeValue();

protected:
    QString m_name;
};

class PreferencePage : public Preference
{
    Q_OBJECT

public:
    PreferencePage(const QString &title, const QList<Preference *> &rows);

    const QList<Preference *> &rows() const { return m_rows; }

private:
    QList<Preference *> m_rows;
};

class IntPreference : public Preference
{
    Q_OBJECT

public:
    IntPreference(const QString &label, const QString &key, int defaultValue, int minimum, int maximum,
                  int step);

    QSpinBox *spinBox() const { return m_spinBox; }

public slots:
    void storeValue() override;

private:
    int m_defaultValue;
    int m_value;
    QSpinBox *m_spinBox;
};

class BoolPreference : public Preference
{
    Q_OBJECT

public:
    BoolPreference(const QString &label, const QString &key, bool defaultValue);

    QCheckBox *checkBox() const { return m_checkBox; }

public slots:
    void storeValue() override;

private:
    bool m_defaultValue;
    bool m_value;
    QCheckBox *m_checkBox;
};

class StringPreference : public Preference
{
    Q_OBJECT

public:
    StringPreference(const QString &label, const QString &key, const QString &defaultValue);

    QLineEdit *lineEdit() const { return m_lineEdit; }

public slots:
    void storeValue() override;

protected:
    QString m_defaultValue;
    QString m_value;
    QLineEdit *m_lineEdit;
};

class FileNamePreference : public StringPreference
{
    Q_OBJECT

public:
    FileNamePreference(const QString &label, const QString &key, const QString &defaultValue);

    QPushButton *browseButton() const { return m_browseButton; }

public slots:
    virtual void browse();

private:
    QPushButton *m_browseButton;
};

// The texts, keys and defaults that tell the external-program pages apart.
struct ProgramPageTexts
{
    const char *title;
    const char *objectName;
    const char *kind; // suffix of the radio buttons' object names
    const char *defaultText;
    const char *customText;
    const char *groupTitle;
    const char *settingsGroup;
    const char *customKey;
    const char *defaultArgs;
    const char *dialogCaption;
    QList<const char *> notes;    // word-wrapped explanations under the arguments
    const char *example;          // null: no example row
    const char *programTip;       // null: no tooltip on the program caption
};

// A page choosing the default program or a custom one with its arguments.
class ProgramPreference : public Preference
{
    Q_OBJECT

public:
    explicit ProgramPreference(const ProgramPageTexts &texts);

    QGridLayout *gridLayout;
    QRadioButton *radDefault;
    QRadioButton *radCustom;
    QGroupBox *groupBox;
    QGridLayout *gridLayout1;
    QLabel *label;
    QLineEdit *leProgram;
    QPushButton *btnBrowse;
    QLabel *label_2;
    QLineEdit *leArgs;

public slots:
    void browseAppl();
    void storeToSettings();

private:
    QString key(const char *name) const;

    QString m_group;
    QString m_customKey;
    QString m_caption;
};

class PreferenceDiff : public ProgramPreference
{
    Q_OBJECT
public:
    PreferenceDiff();
};

class PreferenceEditor : public ProgramPreference
{
    Q_OBJECT
public:
    PreferenceEditor();
};

class PreferenceBrowser : public ProgramPreference
{
    Q_OBJECT
public:
    PreferenceBrowser();
};

class PreferenceConsole : public ProgramPreference
{
    Q_OBJECT
public:
    PreferenceConsole();
};

// The client's own settings, one tab per page; every change is stored at once.
class Preferences : public QDialog
{
    Q_OBJECT

public:
    enum PageId {
        DiffPage = 0,
        FileEditorPage = 1,
        BrowserPage = 2,
        AppearancePage = 4,
        AutoClosePage = 5,
        RefreshRatesPage = 6,
        RssPage = 7,
    };

    Preferences(QWidget *parent, const QList<Preferences::PageId> &pages);
    ~Preferences() override;

    static Preferences *instance(QObject *owner);

    const QList<Preference *> &pages() const { return m_pages; }

    // Emits changed() on the process's one dialog after a preference was stored.
    static void notifyChanged();

    QGridLayout *gridLayout;
    QDialogButtonBox *buttonBox;
    QTabWidget *tabWidget;
    QWidget *tab;

signals:
    void changed();

private:
    QList<Preference *> m_pages;
};
