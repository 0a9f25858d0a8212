#pragma once

#include <QString>
#include <QStringList>

#include "gui/transport/changeform.h"

// Texts built from names the user or the appliance chose, made safe for where they go.

// text as one CML string: in double quotes, with '"' and '\' escaped and control
// characters written as escapes, so no quote or ';' in it can end the string.
QString cmlQuoted(const QString &text);

// Why the configuration cannot hold PATH as a file's name (its library refuses it when the
// configuration is verified); "" when it can. A plain text.
QString fileNameRefusal(const QString &path);

// How an include of the appliance file chosen is written into a configuration in the
// directory configDir: relative when the file lies in that directory or below it,
// otherwise the absolute path.
QString includePath(const QString &configDir, const QString &chosen);

// The include statement for an include path.
QString includeStatement(const QString &path);

// The key generation command prefix with the target path as one literal shell word.
QString keyGenerationCommand(const QString &prefix, const QString &path);
// The generation through the door: it works on the file it writes.
ChangeForm keyGenerationForm(const QString &prefix, const QString &path);

// The box text of a failed key generation; the appliance's lines are escaped.
QString keyGenerationFailedText(const QString &path, const QStringList &output);
