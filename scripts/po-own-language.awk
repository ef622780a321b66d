# awk -v language=en|ru -f po-own-language.awk FILE.po: each entry whose msgid is written in the
# catalogue's own language (its first letter Latin for en, Cyrillic for ru) and that has no
# translation, or a fuzzy one, gets its msgid as translation; every other entry stays as it is.
# Reads and writes msgmerge's --no-wrap form, entries apart by blank lines. Run in the C locale:
# a Cyrillic letter is told by its first UTF-8 byte.
BEGIN { RS = ""; FS = "\n"; ORS = "\n\n" }

# The first letter of the quoted pieces of `text`, "latin", "cyrillic" or "".
function first_letter(text,    i, c) {
    for (i = 1; i <= length(text); ++i) {
        c = substr(text, i, 1)
        if (c == "\\") { ++i; continue }
        if (c ~ /[A-Za-z]/) return "latin"
        if (c == "\320" || c == "\321") return "cyrillic"
    }
    return ""
}

{
    n = split($0, lines, "\n")
    part = ""; msgid = ""; plural = ""; translated = 0; fuzzy = 0
    delete id_lines; delete plural_lines; ids = 0; plurals = 0
    for (i = 1; i <= n; ++i) {
        line = lines[i]
        if (line ~ /^#,/ && line ~ /fuzzy/) fuzzy = 1
        if (line ~ /^msgid "/) { part = "id"; id_lines[++ids] = substr(line, 7) }
        else if (line ~ /^msgid_plural "/) { part = "plural"; plural_lines[++plurals] = substr(line, 14) }
        else if (line ~ /^msgstr/) { part = "str"; if (line !~ /""$/) translated = 1 }
        else if (line ~ /^"/) {
            if (part == "id") id_lines[++ids] = line
            else if (part == "plural") plural_lines[++plurals] = line
            else if (part == "str" && line != "\"\"") translated = 1
        }
    }
    for (i = 1; i <= ids; ++i) msgid = msgid id_lines[i]
    own = (language == "en" && first_letter(msgid) == "latin") ||
          (language == "ru" && first_letter(msgid) == "cyrillic")
    if (ids == 0 || msgid == "\"\"" || !own || (translated && !fuzzy)) { print; next }
    out = ""
    for (i = 1; i <= n; ++i) {
        line = lines[i]
        if (line ~ /^#\|/) continue
        if (line ~ /^#,/) {
            sub(/fuzzy, /, "", line); sub(/, fuzzy/, "", line); sub(/^#, fuzzy$/, "", line)
            if (line == "") continue
        }
        if (line ~ /^msgstr/ || (line ~ /^"/ && seen_str)) { seen_str = 1; continue }
        out = out line "\n"
    }
    seen_str = 0
    if (plurals == 0) {
        out = out "msgstr " id_lines[1] "\n"
        for (i = 2; i <= ids; ++i) out = out id_lines[i] "\n"
    } else {
        forms = language == "ru" ? 3 : 2
        for (f = 0; f < forms; ++f) {
            out = out "msgstr[" f "] " (f == 0 ? id_lines[1] : plural_lines[1]) "\n"
            if (f == 0) { for (i = 2; i <= ids; ++i) out = out id_lines[i] "\n" }
            else { for (i = 2; i <= plurals; ++i) out = out plural_lines[i] "\n" }
        }
    }
    sub(/\n$/, "", out)
    print out
}
