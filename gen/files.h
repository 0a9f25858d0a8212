// The generator's own directory, copy, removal and mode operations: what "mkdir -p",
// "cp -Rp", "cp -p", "rm -rf" and a find that takes the write permission off every regular
// file did, without a process each. Every path written lies below the output root and is
// reached through no link below it. 0 or -1 (errno set).
#pragma once

// What rm -rf did: the entry, and everything in it when it is a directory; a link goes
// itself, never what it names. Missing is no failure.
int gen_remove_tree(const char *path);
// The directory with its missing parents, modes as mkdir -p gives them.
int gen_make_dirs(const char *path);
// The source (a link copied as a link, a directory with everything in it) into the existing
// directory dir under its own last name, keeping modes, owners where allowed, and times.
// Failures are logged with the failing call; the rest of a directory is still copied.
int gen_copy_into(const char *source, const char *dir);
// The contents of source (links followed) as the file dest, keeping its mode, owner where
// allowed, and times.
int gen_copy_file(const char *source, const char *dest);
// Takes the write permission off every regular file below top; links are not followed.
int gen_write_protect(const char *top);
// Creates or truncates the file for writing with the mode, its directory reached as the
// others are; the descriptor, or -1 (errno set, a failed chmod logged).
int gen_create_file(const char *path, int mode);

// While a system's tree is made, its directories are kept open: each is reached once by
// its name, the later files and directories in it through that descriptor. Ending (or
// removing any tree) closes them. The umask is read at the start: files that it would not
// change need no chmod after they are made.
void gen_dirs_begin();
void gen_dirs_end();
