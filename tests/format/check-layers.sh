#!/bin/sh
# Includes follow the floors: every #include "folder/..." in a source of the tree is one that the
# table (layers.txt) allows its folder, and the table itself only lets a folder use those on lines
# below its own. Each problem names the file and line and the table's rule.
# Usage: check-layers.sh SOURCE_DIR
set -eu
root=$1
here=$(cd "$(dirname "$0")" && pwd)
cd "$root"
table=layers.txt
if [ ! -f "$table" ]; then
    echo "$root/$table: no such file" >&2
    exit 1
fi
# shellcheck source=tests/format/sources.sh
. "$here/sources.sh"
files=$(Sources)

# shellcheck disable=SC2086 # one word a file: the paths hold no blanks
awk -v table="$table" '
function rule(folder) {
    return table ":" line[folder] ": " text[folder]
}
BEGIN {
    status = 0
    n = 0
    while ((getline row < table) > 0) {
        ++n
        if (row ~ /^[ \t]*(#|$)/)
            continue
        if (row !~ /^[a-z]+:/) {
            printf "%s:%d: not \"folder: the folders it may use\": %s\n", table, n, row
            status = 1
            continue
        }
        folder = substr(row, 1, index(row, ":") - 1)
        if (folder in line) {
            printf "%s:%d: %s has a line already (%s:%d)\n", table, n, folder, table, line[folder]
            status = 1
        }
        line[folder] = n
        text[folder] = row
        uses[folder] = substr(row, index(row, ":") + 1)
    }
    close(table)
    # A folder uses only folders of the table, on lines below its own.
    for (folder in uses) {
        count = split(uses[folder], used, " ")
        for (i = 1; i <= count; ++i) {
            if (used[i] == "*")
                continue
            if (!(used[i] in line))
                printf "%s: %s is no folder of the table\n", rule(folder), used[i]
            else if (line[used[i]] < line[folder])
                printf "%s: %s stands above %s, which may not use it\n", rule(folder), used[i], folder
            else
                continue
            status = 1
        }
    }
}
FNR == 1 {
    # A file at the root of the tree belongs to no folder.
    folder = index(FILENAME, "/") ? substr(FILENAME, 1, index(FILENAME, "/") - 1) : "."
    if (!(folder in line) && !(folder in told)) {
        printf "%s: %s/ has no line in %s: say which folders it may use\n", FILENAME, folder, table
        told[folder] = 1
        status = 1
    }
    anything = (folder in uses) && uses[folder] ~ /^[ \t]*\*[ \t]*$/
}
!anything && /^[ \t]*#[ \t]*include[ \t]*"[a-z]+\// {
    target = $0
    sub(/^[^"]*"/, "", target)
    sub(/\/.*/, "", target)
    if (target == folder || !(target in line) || !(folder in line))
        next
    if (index(" " uses[folder] " ", " " target " ") == 0) {
        allowed = uses[folder]
        gsub(/^[ \t]+|[ \t]+$/, "", allowed)
        gsub(/[ \t]+/, "/ ", allowed)
        allowed = allowed == "" ? "no other folder" : allowed "/ only"
        included = $0
        sub(/^[ \t]*/, "", included)
        printf "%s:%d: %s: %s/ may use %s (%s:%d)\n", FILENAME, FNR, included, folder, allowed,
            table, line[folder]
        status = 1
    }
}
END {
    exit status
}
' $files
