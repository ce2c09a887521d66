"""The desktop entry as a desktop environment reads it: the keys of its
[Desktop Entry] group with the string escapes undone, and its Exec line
turned into the argument vector a launcher starts, by freedesktop.org's quoting
rules for desktop entries (so that a test runs exactly what a menu
would)."""

STRING_ESCAPES = {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}
QUOTED_ESCAPES = '"`$\\'


class EntryError(Exception):
    pass


def _unescape(value):
    out, i = [], 0
    while i < len(value):
        if value[i] == "\\" and i + 1 < len(value) and value[i + 1] in STRING_ESCAPES:
            out.append(STRING_ESCAPES[value[i + 1]])
            i += 2
        else:
            out.append(value[i])
            i += 1
    return "".join(out)


def read(path):
    """The keys of the [Desktop Entry] group, values unescaped."""
    keys, group = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            if line.startswith("["):
                group = line
                continue
            if group == "[Desktop Entry]":
                key, _, value = line.partition("=")
                keys[key.strip()] = _unescape(value.strip())
    return keys


def exec_argv(exec_value, files=()):
    """The argument vector of an (unescaped) Exec value; %f and %F take the
    files given, %u and %U the same, and vanish without them."""
    words, word, i, quoted, started = [], [], 0, False, False
    while i < len(exec_value):
        c = exec_value[i]
        if quoted:
            if c == "\\" and i + 1 < len(exec_value) and exec_value[i + 1] in QUOTED_ESCAPES:
                word.append(exec_value[i + 1])
                i += 2
                continue
            if c == '"':
                quoted = False
            else:
                word.append(c)
        elif c == '"':
            quoted = started = True
        elif c == " ":
            if started:
                words.append("".join(word))
            word, started = [], False
        else:
            word.append(c)
            started = True
        i += 1
    if quoted:
        raise EntryError("unterminated quote in Exec")
    if started:
        words.append("".join(word))
    argv = []
    for text in words:
        if text in ("%f", "%u"):
            argv.extend(list(files)[:1])
        elif text in ("%F", "%U"):
            argv.extend(files)
        elif "%" in text.replace("%%", ""):
            raise EntryError("field code in %r that this reader does not expand" % text)
        else:
            argv.append(text.replace("%%", "%"))
    return argv
