#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include "gui/kit/rowdescriptor.h"
#include "runtime/qt/codec.h"

// A row's text as the bytes it was read from: rows are the appliance's bytes as the 8-bit set
// decodes them, which give those bytes back. A text the set cannot hold (a typed pattern, say)
// is taken in UTF-8, as a name typed so is: no character becomes another.
inline QByteArray rowBytes(const QString &text)
{
    if (const std::optional<ApplianceText> bytes = ApplianceText::of(text))
        return bytes->bytes();
    return text.toUtf8();
}

// Holds one line at a time and hands out its cells. Column -1 is the whole line.
class RowParser : public QObject
{
    Q_OBJECT

public:
    explicit RowParser(QObject *parent = nullptr) : QObject(parent) {}

    // The line's `length` bytes (at most 2047, zero bytes among them) are cut into cells at once.
    virtual void setLine(const char *line, int length, int row) = 0;
    // A zero-terminated line.
    void setLine(const char *line, int row) { setLine(line, int(qstrnlen(line, 2047)), row); }
    void setLine(const QByteArray &line, int row) { setLine(line.constData(), int(std::min<qsizetype>(line.size(), 2047)), row); }
    virtual int rowNumber() const = 0;
    // The cell's bytes (not zero-terminated, valid until the next setLine) and their number.
    virtual const char *columnData(int column, int *length) = 0;
    virtual QString columnText(int column, int role) = 0;
    virtual void reset() { row = -1; }
    virtual bool isValidLine(const char *) { return true; }
    // Whether every cell is a piece of the line's bytes (no fixed texts): a condition on a
    // cell then needs its pattern somewhere in the line.
    virtual bool cellsAreSubstrings() const { return false; }

protected:
    int row = -1;
};
