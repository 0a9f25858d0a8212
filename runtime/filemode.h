// The modes of the files the library makes.
#pragma once

// The process's umask, read without changing it; -1 where that cannot be told.
int process_umask();
