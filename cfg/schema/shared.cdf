# Shared files and directories: named by every section that uses a file.
PROTOTYPE SECTION * shared-file "File shared by the sections of a system" {
  ITEM path "Path of the file" { str name; }
  ITEM format "Line modifications of the file used in-line" { inline-file-format type = text; }
  CASE (!path) "Pathname must be specified";
}

PROTOTYPE SECTION * shared-dir "Directory shared by the sections of a system" {
  ITEM path "Path of the directory" { str name; }
  CASE (!path) "Pathname must be specified";
}
