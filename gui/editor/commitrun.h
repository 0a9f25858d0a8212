#pragma once

class CommitConfigurationDialog;
struct CommitChoice;

// What the commit dialog's rows and boxes say.
CommitChoice commitChoiceOf(CommitConfigurationDialog *dialog);
// Runs the commit for the dialog's choices (its Commit button).
void runCommit(CommitConfigurationDialog *dialog);
// Makes runCommit the dialog's commit.
void installCommitProcedure();
