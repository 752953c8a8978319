#!/usr/bin/env bash
# The include check on a small tree: it passes the includes each layer may make and fails on
# each kind of wrong one, planted one at a time.
#   include_check_test.sh CHECK_SCRIPT
set -euo pipefail
check=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

make_tree() {
    rm -rf "$work/tree"
    mkdir -p "$work/tree"/{jet/format,jet/os,jet/text,jet/pager,jet/row,jet/index,jet/check}
    mkdir -p "$work/tree"/{platform/db,platform/controls,data,app,tools/vrk,tests/jet,text}
    cd "$work/tree"
    touch Unit1.h
    printf '#include <cstdint>\n#include "jet/Error.h"\n' >jet/format/PageFormat.h
    printf '#include <string>\n' >text/Utf8.h
    printf '#include "jet/format/PageFormat.h"\n#include "jet/Value.h"\n' >jet/text/StoredText.h
    printf '#include "%s"\n' jet/format/PageFormat.h jet/os/FileSystem.h jet/text/StoredText.h \
        text/Utf8.h jet/pager/Journal.h >jet/pager/PageFile.h
    printf '#include "jet/pager/PageFile.h"\n#include "jet/index/IndexKey.h"\n' >jet/row/TableScan.h
    # The public face shows only itself; the engine's inside stays behind DatabaseImpl.h.
    mkdir -p jet/catalog
    printf '#include <memory>\n#include "jet/Value.h"\n' >jet/Table.h
    printf '#include "%s"\n' jet/Table.h jet/Value.h jet/Error.h >jet/Database.h
    printf '#include "%s"\n' jet/format/PageFormat.h >jet/catalog/TableDef.h
    printf '#include "%s"\n' jet/Database.h jet/catalog/TableDef.h jet/row/TableScan.h \
        >jet/DatabaseImpl.h
    printf '#include "%s"\n' jet/Database.h jet/DatabaseImpl.h jet/row/TableScan.h \
        >jet/check/Checker.cpp
    printf '#include "jet/Database.h"\n#include "platform/db/TField.h"\n#include "TField.h"\n' \
        >platform/db/TDataSet.cpp
    printf '#include <QString>\n#include <sys/socket.h>\n#include "platform/db/TDataSet.h"\n' \
        >platform/controls/TForm.cpp
    printf '#include "%s"\n' platform/controls/TForm.h jet/Database.h text/Utf8.h \
        >app/Identity.cpp
    printf '#include "Unit1.h"\n#include "platform/db/TDataSet.h"\n' >data/Settings.cpp
    printf '#include "jet/check/Checker.h"\n#include "jet/create/Creator.h"\n' >tools/vrk/Check.cpp
    # The engine's own tests look inside.
    printf '#include "%s"\n' jet/pager/PageFile.h jet/DatabaseImpl.h >tests/jet/page_test.cpp
    # morph/: only morph/ and text/, and inside it the pipeline source -> compile -> format ->
    # analyze; outside it only its public headers, but for its tests.
    mkdir -p morph/{source,compile,format,analyze} tests/morph
    printf '#include <stdexcept>\n' >morph/MorphError.h
    printf '#include <string>\n' >morph/Reading.h morph/source/Grammar.h morph/format/Layout.h
    printf '#include "%s"\n' morph/MorphError.h text/Utf8.h >morph/Regex.h
    printf '#include "morph/Reading.h"\n' >morph/Analyzer.h
    printf '#include "%s"\n' morph/MorphError.h morph/format/Layout.h >morph/format/CompiledFile.h
    printf '#include "%s"\n' morph/Analyzer.h morph/Regex.h morph/format/CompiledFile.h \
        text/Utf8.h >morph/analyze/Search.h
    printf '#include "%s"\n' morph/Analyzer.h morph/analyze/Search.h >morph/Analyzer.cpp
    printf '#include "morph/source/Grammar.h"\n' >morph/compile/Compiler.h
    printf '#include "%s"\n' morph/compile/Compiler.h morph/source/Grammar.h morph/Regex.h \
        morph/format/Layout.h >morph/compile/Writer.cpp
    printf '#include "%s"\n' morph/Analyzer.h morph/compile/Compiler.h >tools/vrk/Lookup.cpp
    printf '#include "%s"\n' morph/format/Layout.h morph/analyze/Search.h \
        >tests/morph/compiled_file_test.cpp
}

failures=0
make_tree
if ! out=$(bash "$check" "$work/tree"); then
    echo "FAIL: the allowed includes were refused:"
    echo "$out"
    failures=$((failures + 1))
fi

# file | the planted line
while IFS='|' read -r file planted; do
    make_tree
    mkdir -p "$(dirname "$file")"
    printf '%s\n' "$planted" >>"$file"
    if out=$(bash "$check" "$work/tree"); then
        echo "FAIL: $file with $planted passed"
        failures=$((failures + 1))
    elif [[ $out != *"$file:"* ]]; then
        echo "FAIL: $file with $planted: the report does not name the file: $out"
        failures=$((failures + 1))
    fi
done <<'CASES'
jet/format/PageFormat.h|#include "platform/db/TField.h"
jet/Database.h|#include "Unit1.h"
jet/Database.h|#include "app/Version.h"
jet/format/PageFormat.h|#include "jet/pager/PageFile.h"
jet/os/FileSystem.h|#include "jet/text/StoredText.h"
text/Utf8.h|#include "jet/Value.h"
text/Utf8.h|#include "morph/Analyzer.h"
jet/index/IndexKey.h|#include "jet/row/TableScan.h"
jet/pager/PageFile.h|#include "jet/Database.h"
jet/row/TableScan.h|#include "jet/check/Checker.h"
jet/Database.h|#include "jet/check/Checker.h"
jet/Database.h|#include "jet/format/PageFormat.h"
jet/Table.h|#include "jet/catalog/TableDef.h"
jet/Database.h|#include "DatabaseImpl.h"
jet/Database.h|#include "catalog/TableDef.h"
jet/row/TableScan.h|#include "../format/PageFormat.h"
jet/morph/Stem.h|#include "jet/format/PageFormat.h"
jet/row/TableScan.h|#include "jet/../jet/format/PageFormat.h"
platform/db/TDataSet.cpp|#include "platform/controls/TForm.h"
platform/db/TDataSet.cpp|#include <app/Version.h>
platform/db/TDataSet.cpp|#include "data/Settings.h"
platform/db/TDataSet.cpp|#include "jet/format/PageFormat.h"
platform/controls/TForm.cpp|#include "jet/Database.h"
platform/controls/TForm.cpp|  #  include "app/Resources.h"
platform/controls/TForm.cpp|#include "../../data/Settings.h"
tools/vrk/Check.cpp|#include "jet/pager/PageFile.h"
app/Identity.cpp|#include <jet/DatabaseImpl.h>
tests/db/dataset_test.cpp|#include "jet/pager/PageFile.h"
morph/Analyzer.cpp|#include "jet/Database.h"
morph/format/Layout.h|#include "platform/db/TField.h"
morph/Analyzer.cpp|#include "app/Version.h"
morph/analyze/Search.h|#include "morph/compile/Compiler.h"
morph/Analyzer.cpp|#include "morph/source/Grammar.h"
morph/format/CompiledFile.h|#include "morph/analyze/Search.h"
morph/source/Grammar.cpp|#include "morph/format/Layout.h"
morph/compile/Writer.cpp|#include "morph/analyze/Search.h"
morph/Regex.h|#include "morph/Analyzer.h"
morph/Analyzer.h|#include "morph/format/Layout.h"
morph/text/Letters.h|#include "morph/Analyzer.h"
tools/vrk/Lookup.cpp|#include "morph/format/CompiledFile.h"
tests/db/dataset_test.cpp|#include "morph/analyze/Search.h"
tools/vrk/PageFile.h|#pragma once
CASES

((failures == 0)) && echo "include check: all cases as expected"
exit $((failures > 0))
