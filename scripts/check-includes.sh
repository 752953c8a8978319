#!/usr/bin/env bash
# Which folder may include which: the layers beneath the program name nothing above them.
#   text/               only text/ (the text library beneath all of them)
#   jet/                only jet/ and text/, and inside jet/ only what lies below (jet_levels)
#   platform/db/        jet/, text/ and itself
#   platform/controls/  platform/db/, text/ and itself
#   morph/              only morph/ and text/
# Every other folder is the program's and may include anything. Folders are matched by their
# top-level prefix, so files may move into subfolders (jet/format/...) without a change here.
# Outside jet/, only the engine's public headers (jet_public) may be included, except by the
# engine's and vrk's own tests, which look inside to plant damage and faults; outside morph/ only
# morph's (morph_public), except by its tests. A public header includes only public ones. Inside
# jet/ the engine's order holds (jet_levels), inside morph/ the analyser's pipeline (morph_stages).
# No two headers share a name.
#
#   scripts/check-includes.sh [SOURCE_DIR]
# Prints every include that breaks a rule and exits 1; exits 0 when there is none.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

# The engine's folders, bottom up. A folder includes only folders of lower levels and itself;
# folders of one level do not include each other. "." stands for the files at the top of jet/
# (Database.*), which the checker sits on. Error.h and Value.h are the vocabulary every level
# speaks and may be included from anywhere.
jet_levels=(
    "format"
    "os text"
    "pager"
    "catalog"
    "lval index"
    "row"
    "create ."
    "check"
)
jet_vocabulary="jet/Error.h jet/Value.h"
jet_order=""
for l in "${jet_levels[@]}"; do jet_order+="${jet_order:+ < }${l// /, }"; done

# What code outside jet/ may include: open, read and change a file; tables, columns and indexes
# as Access names them; values as text; creating and checking a file. These include only each
# other; jet/CMakeLists.txt exports these alone and compiles each by itself.
jet_public="jet/Database.h jet/Error.h jet/Table.h jet/Value.h jet/text/ValuePrinting.h
            jet/create/Creator.h jet/check/Checker.h"
jet_white_box="tests/jet/ tests/tools/"

# morph/'s pipeline, source -> compile -> format -> analyze: the grammar's text files are read
# (source/) and compiled (compile/) into the file whose layout format/ writes down, which the
# analyser maps and reads (analyze/, with the analyser's face at the top of morph/). A stage
# includes its own folder and what it takes from the stages before it (morph_takes): compile/
# what it reads and what it writes, analyze/ the file; no stage includes a later one, and the
# analyser nothing of the compiler. The vocabulary every stage speaks includes only itself.
morph_stages="source compile format analyze"
declare -A morph_takes=([source]="" [compile]="source format" [format]="" [analyze]="format")
morph_vocabulary="morph/Budget.h morph/MorphError.h morph/Reading.h morph/Regex.h"
# What code outside morph/ may include: the analyser, and the grammar's reader and compiler;
# morph/CMakeLists.txt exports these alone. The morphology's tests look inside.
morph_public="morph/Abbreviations.h morph/Analyzer.h morph/Inflection.h morph/MorphError.h morph/Reading.h morph/Russian.h
              morph/compile/Compiler.h morph/source/Grammar.h"
# The fuzzer and morph_damage damage the file on purpose, so they read its layout too.
morph_white_box="tests/morph/ fuzz/fuzz_morph.cpp fuzz/GrammarDamage.h bench/morph_damage.cpp"

read -r -a public_list <<<"$(echo $jet_public $morph_public)"
public_set=" ${public_list[*]} "

# The layer a file belongs to and the folders it may include; no layer for the program's files.
set_layer() {
    case $1 in
        text/*) layer=text/ allowed="text/" ;;
        jet/*) layer=jet/ allowed="jet/ text/" ;;
        platform/db/*) layer=platform/db/ allowed="jet/ platform/db/ text/" ;;
        platform/controls/*) layer=platform/controls/ allowed="platform/db/ platform/controls/ text/" ;;
        morph/*) layer=morph/ allowed="morph/ text/" ;;
        *) layer="" allowed="" ;;
    esac
}

# The engine folder of a path under jet/ ("." for a file at its top) and that folder's level;
# level -1 when the folder is in no level.
jet_level() {
    local rest=${1#jet/}
    if [[ $rest == */* ]]; then folder=${rest%%/*}; else folder=.; fi
    level=-1
    local i
    for i in "${!jet_levels[@]}"; do
        [[ " ${jet_levels[$i]} " == *" $folder "* ]] && level=$i
    done
    return 0
}

# True when an included path names something of ours: its first component is a folder or a
# file at the top of the source tree (a system header such as <sys/socket.h> is not).
ours() {
    local first=${1%%/*}
    [[ $1 == */* && -d $first ]] || [[ $1 != */* && -f $first ]]
}

# The order inside jet/: sets `problem` to why `included` may not be included by `file`, or to
# nothing.
jet_order_problem() {
    local file=$1 included=$2
    problem=""
    [[ " $jet_vocabulary " == *" $included "* ]] && return 0
    jet_level "$file"
    local from_folder=$folder from_level=$level
    if ((from_level < 0)); then
        problem="jet/$from_folder/ is in no level of the engine's order (scripts/check-includes.sh)"
        return 0
    fi
    jet_level "$included"
    [[ $folder == "$from_folder" ]] && return 0
    if ((level < 0 || level >= from_level)); then
        local own=jet/$from_folder/
        [[ $from_folder == . ]] && own="the top of jet/"
        problem="$own may include only the folders below its level: $jet_order (\".\": the top"
        problem+=" of jet/)"
    fi
    return 0
}

# The stage of a path under morph/: its folder, "vocabulary", or for the other files at the top of
# morph/ (Analyzer, Russian) "analyze".
morph_stage() {
    local rest=${1#morph/}
    if [[ $rest == */* ]]; then
        stage=${rest%%/*}
    elif [[ " $morph_vocabulary " == *" morph/${rest%.*}.h "* ]]; then
        stage=vocabulary
    else
        stage=analyze
    fi
}

# The pipeline inside morph/: sets `problem` to why `included` may not be included by `file`, or
# to nothing.
morph_order_problem() {
    local file=$1 included=$2
    problem=""
    [[ " $morph_vocabulary " == *" $included "* ]] && return 0
    morph_stage "$file"
    local from=$stage
    if [[ $from == vocabulary ]]; then
        problem="morph's vocabulary ($morph_vocabulary) includes only itself"
        return 0
    fi
    if [[ " $morph_stages " != *" $from "* ]]; then
        problem="morph/$from/ is in no stage of morph's pipeline (scripts/check-includes.sh)"
        return 0
    fi
    morph_stage "$included"
    [[ $stage == "$from" || " ${morph_takes[$from]} " == *" $stage "* ]] && return 0
    local takes="" t
    for t in ${morph_takes[$from]}; do takes+="${takes:+ and }$t/"; done
    problem="morph/$from/ may include only itself${takes:+ and $takes} of the pipeline"
    problem+=" ${morph_stages// / -> } (and morph's vocabulary)"
    return 0
}

failed=0
while IFS= read -r hit; do
    file=${hit%%:*}
    rest=${hit#*:}
    line_no=${rest%%:*}
    line=${rest#*:}
    [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"\<]([^\"\>]+)[\"\>] ]] || continue
    included=${BASH_REMATCH[1]}
    set_layer "$file"
    if [[ $included == *..* ]]; then
        if [[ -n $layer || $included == jet/* ]]; then
            echo "$file:$line_no: includes \"$included\": write includes from the source root"
            failed=1
        fi
        continue
    fi
    # A name not written from the source root that lies beside the file stands for that file
    # (a bare name beside it is fine); anything else is a system header.
    if ! ours "$included"; then
        dir=$(dirname "$file")
        beside=$included
        [[ $dir == . ]] || beside=$dir/$included
        [[ -f $beside ]] || continue
        if [[ $included == */* ]]; then
            echo "$file:$line_no: includes \"$included\": write includes from the source root"
            failed=1
            continue
        fi
        included=$beside
    fi
    if [[ -n $layer ]]; then
        ok=0
        for prefix in $allowed; do
            [[ $included == "$prefix"* ]] && ok=1
        done
        if ((!ok)); then
            echo "$file:$line_no: includes \"$included\"; $layer may include only $allowed"
            failed=1
            continue
        fi
    fi
    library=${included%%/*}
    [[ $library == jet || $library == morph ]] || continue
    # A public header shows only public headers, so that nothing inside the engine or the
    # morphology reaches code outside them through one.
    if [[ $public_set == *" $file "* && $public_set != *" $included "* ]]; then
        echo "$file:$line_no: includes \"$included\"; a public $library header may include only" \
            "public ones (${library}_public in scripts/check-includes.sh)"
        failed=1
        continue
    fi
    if [[ $file == "$library"/* ]]; then
        if [[ $library == jet ]]; then
            jet_order_problem "$file" "$included"
        else
            morph_order_problem "$file" "$included"
        fi
        if [[ -n $problem ]]; then
            echo "$file:$line_no: includes \"$included\"; $problem"
            failed=1
        fi
        continue
    fi
    white_box=0
    boxes=$jet_white_box
    [[ $library == morph ]] && boxes=$morph_white_box
    for prefix in $boxes; do
        [[ $file == "$prefix"* ]] && white_box=1
    done
    if ((!white_box)) && [[ $public_set != *" $included "* ]]; then
        echo "$file:$line_no: includes \"$included\"; outside $library/ only its public" \
            "headers may be included (${library}_public in scripts/check-includes.sh)"
        failed=1
    fi
done < <(find . \( -path ./build -o -path './build-*' -o -path ./third_party -o -path ./.git \
             -o -name node_modules \) -prune -o -type f \( -name '*.h' -o -name '*.hpp' \
             -o -name '*.cpp' -o -name '*.inc' \) -print | sed 's|^\./||' | sort |
             xargs -r grep -nHE '^[[:space:]]*#[[:space:]]*include' 2>/dev/null || true)

# No two headers share a name: an error message, a search path or a reader names one file.
headers=$(find . \( -path ./build -o -path './build-*' -o -path ./third_party -o -path ./.git \
    -o -name node_modules \) -prune -o -type f \( -name '*.h' -o -name '*.hpp' \) -print |
    sed 's|^\./||' | sort)
while IFS= read -r name; do
    [[ -n $name ]] || continue
    same=$(grep -E "(^|/)$name\$" <<<"$headers")
    for path in $same; do
        echo "$path: another header has its name:" $(grep -vxF "$path" <<<"$same")
    done
    failed=1
done < <(sed 's|.*/||' <<<"$headers" | sort | uniq -d)

exit "$failed"
