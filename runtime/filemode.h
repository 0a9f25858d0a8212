// The modes of the files the library makes.
#pragma once

// The process's umask, read without changing it; -1 where that cannot be told.
int process_umask();

// The mask a file the user names is made with: the one the user started the program with,
// where the program keeps a stricter one for its own files (set_user_umask); else the
// process's.
void set_user_umask(int mask);
int user_umask();
