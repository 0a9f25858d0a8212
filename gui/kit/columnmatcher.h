#pragma once

#include <QObject>
#include <QStringList>

// Decides whether a cell stands in a relation (the operator) to a pattern.
class ColumnMatcher : public QObject
{
    Q_OBJECT

public:
    explicit ColumnMatcher(QObject *parent = nullptr) : QObject(parent) {}

    virtual int operatorCount() const = 0;
    virtual QString operatorName(int op) const = 0;
    virtual int defaultOperator() const = 0;
    virtual int valueOperator() const = 0;
    virtual bool match(const char *cell, int op, const char *pattern) = 0;
    // The same on byte ranges: a cell may hold zero bytes, which end no cell.
    virtual bool match(const char *cell, qsizetype cellLength, int op, const char *pattern,
                       qsizetype patternLength) = 0;
};

// The one matcher of the system: equality, substring, regular expression, prefix, suffix.
class RegexColumnMatcher : public ColumnMatcher
{
    Q_OBJECT

public:
    enum Operator { Is, IsNot, Contains, DoesNotContain, MatchesRegex, DoesNotMatchRegex, StartsWith, EndsWith };

    explicit RegexColumnMatcher(QObject *parent = nullptr);

    int operatorCount() const override { return int(names.size()); }
    QString operatorName(int op) const override;
    int defaultOperator() const override { return Contains; }
    int valueOperator() const override { return Is; }
    bool match(const char *cell, int op, const char *pattern) override;
    bool match(const char *cell, qsizetype cellLength, int op, const char *pattern, qsizetype patternLength) override;
    // The same test on byte ranges (the cell need not be terminated).
    static bool matchBytes(const char *cell, qsizetype cellLength, int op, const char *pattern,
                           qsizetype patternLength);

private:
    QStringList names;
};
