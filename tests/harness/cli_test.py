#!/usr/bin/env python3
"""The common command line end to end, through the real executables.

Cases that end the parse (help, version, the theme listing, every error) run
heapscout itself and must give the exact texts on standard output and
standard error and the exit status, without a display. Cases that let the
tool start run the options probe, which prints what the parse left behind;
natively heapscout is also run with no display for them, which proves that
the parse let it go on to open one. Under wine, heapscout keeps the test's
display (see tslrun.Runner.no_display_variants) and only ending cases run it.
"""
import argparse
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import tslrun  # noqa: E402

def load(expected_dir, name):
    with open(os.path.join(expected_dir, name), "rb") as f:
        return f.read().decode()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--heapscout", required=True)
    ap.add_argument("--probe", required=True)
    ap.add_argument("--expected", required=True)
    a = ap.parse_args()

    # heapscout's own options stand where the framework's usage names the
    # tool's; the rest of the text is the framework's.
    usage = load(a.expected, "usage_heapscout.txt").replace(
        "app options: none (GUI app; common options above)\n", load(a.expected, "heapscout_app_text.txt"))
    usage_nolog = load(a.expected, "usage_nolog.txt")
    listing = load(a.expected, "theme_listing.txt")

    def err(message, text=usage):
        return "error: " + message + "\n" + text

    def bad_theme(name):
        return "error: unknown theme '" + name + "'\n" + listing

    def bad_geometry(value):
        return err("invalid --geometry '" + value + "' (want WxH, 200x150..7680x4320)")

    HELP, VERSION = usage, "heapscout 1.0.0\n"
    WORDS_AND_LOGIC = ["-v", "word", "--logic", "--help", "--bogus"]
    NOLOG = {"TSL_PROBE_NO_LOG": "1"}

    # Cases that end the parse: (label, args, environment, status, stdout, stderr).
    # A case whose environment asks for TSL_PROBE_NO_LOG runs the probe as a
    # tool that cannot log; every other case runs heapscout.
    ending = [
        ("help", ["--help"], {}, 0, HELP, ""),
        ("short help", ["-h"], {}, 0, HELP, ""),
        ("version", ["--version"], {}, 0, VERSION, ""),
        ("bare theme lists", ["--theme"], {}, 0, listing, ""),
        ("bare theme before an option lists", ["--theme", "--fullscreen"], {}, 0, listing, ""),
        ("help first wins", ["--help", "--bogus"], {}, 0, HELP, ""),
        ("version first wins", ["--version", "--help"], {}, 0, VERSION, ""),
        ("error first wins", ["--bogus", "--help"], {}, 2, "", err("unknown option --bogus")),
        ("listing first wins", ["--theme", "--bogus"], {}, 0, listing, ""),
        ("help before a bad TESSEL_THEME", ["--help"], {"TESSEL_THEME": "bogus"}, 0, HELP, ""),
        ("unknown theme", ["--theme", "Nord"], {}, 2, "", bad_theme("Nord")),
        ("empty theme name", ["--theme="], {}, 2, "", bad_theme("")),
        ("unknown TESSEL_THEME", [], {"TESSEL_THEME": "bogus"}, 2, "", bad_theme("bogus")),
        ("unknown TESSEL_THEME after --logic", ["--logic", "--help"], {"TESSEL_THEME": "bogus"}, 2, "",
         bad_theme("bogus")),
        ("geometry missing", ["--geometry"], {}, 2, "", err("--geometry needs WxH")),
        ("geometry too small", ["--geometry", "199x150"], {}, 2, "", bad_geometry("199x150")),
        ("geometry upper-case X", ["--geometry=800X600"], {}, 2, "", bad_geometry("800X600")),
        ("geometry trailing text", ["--geometry", "800x600x"], {}, 2, "", bad_geometry("800x600x")),
        ("geometry consumes an option", ["--geometry", "--fullscreen"], {}, 2, "", bad_geometry("--fullscreen")),
        ("screenshot missing", ["--screenshot"], {}, 2, "", err("--screenshot needs a file")),
        ("screenshot empty", ["--screenshot="], {}, 2, "", err("--screenshot needs a file")),
        ("logging missing", ["--logging"], {}, 2, "", err("--logging needs a file")),
        ("logging empty", ["--logging="], {}, 2, "", err("--logging needs a file")),
        ("logging not supported", ["--logging", "x.csv"], NOLOG, 2, "",
         err("--logging not supported by this app", usage_nolog)),
        ("interval not supported", ["--interval", "2"], NOLOG, 2, "",
         err("--interval not supported by this app (logging is N/A, see README)", usage_nolog)),
        ("interval missing", ["--interval"], {}, 2, "", err("--interval needs seconds")),
        ("interval zero", ["--interval", "0"], {}, 2, "", err("invalid --interval '0' (must be a number > 0)")),
        ("interval negative", ["--interval", "-1"], {}, 2, "", err("invalid --interval '-1' (must be a number > 0)")),
        ("interval with a unit", ["--interval", "5s"], {}, 2, "",
         err("invalid --interval '5s' (must be a number > 0)")),
        ("interval empty", ["--interval="], {}, 2, "", err("invalid --interval '' (must be a number > 0)")),
        ("render mode empty", ["--render-mode="], {}, 2, "", err("--render-mode needs immediate|dirty|retained")),
        ("render mode missing", ["--render-mode"], {}, 2, "", err("--render-mode needs immediate|dirty|retained")),
        ("render mode unknown", ["--render-mode", "fast"], {}, 2, "",
         err("invalid --render-mode 'fast' (want immediate|dirty|retained)")),
        ("unknown option", ["--bogus"], {}, 2, "", err("unknown option --bogus")),
        ("flag with a value", ["--fullscreen=1"], {}, 2, "", err("unknown option --fullscreen=1")),
        # Beyond its scan options (-x among them), a single-dash word the
        # common options leave to heapscout is a mistyped option, wherever it
        # stands.
        ("a single-dash word", ["-dashdir"], {}, 2, "", err("unknown option -dashdir")),
        ("a single-dash word after the directory", ["/tmp", "-y"], {}, 2, "", err("unknown option -y")),
        ("a malformed pattern", ["--exclude", "[ab", "/tmp"], {}, 2, "",
         err("invalid --exclude '[ab' (a [ without its ])")),
        ("an empty pattern", ["--exclude=", "/tmp"], {}, 2, "",
         err("--exclude needs a pattern that names something, not ''")),
        ("a pattern missing", ["/tmp", "--exclude"], {}, 2, "", err("--exclude needs a PATTERN")),
        ("a lone dash", ["-"], {}, 2, "", err("unknown option -")),
        ("a single-dash word before --logic", WORDS_AND_LOGIC, {}, 2, "", err("unknown option -v")),
    ]
    # The informational answers must not need a display at all: natively they
    # also run against a display that does not exist.
    informational = {"help", "short help", "version", "bare theme lists"}

    # Cases that start the tool: (label, args, environment, fields the probe must report).
    starting = [
        ("no options", [], {}, {"theme": None, "active_theme": None, "width": 0, "height": 0, "interval": 5.0,
                                "rest": [], "mode_state": 2, "prerender_state": False, "design_active": False}),
        ("theme on the command line", ["--theme", "nord"], {},
         {"theme": "nord", "active_theme": "nord", "design_active": True, "accent": [129, 161, 193],
          "accent_alt": [180, 142, 173], "shadow_rgb": [46, 52, 64]}),
        ("TESSEL_THEME", [], {"TESSEL_THEME": "github-light"},
         {"theme": "github-light", "active_theme": "github-light", "shadow_rgb": [255, 255, 255]}),
        ("command line wins over TESSEL_THEME", ["--theme=dracula"], {"TESSEL_THEME": "nord"},
         {"theme": "dracula", "active_theme": "dracula"}),
        ("command line hides a bad TESSEL_THEME", ["--theme", "dracula"], {"TESSEL_THEME": "bogus"},
         {"theme": "dracula"}),
        ("empty TESSEL_THEME is ignored", [], {"TESSEL_THEME": ""}, {"theme": None, "active_theme": None}),
        ("TESSEL_ROUNDED=0 keeps the design off", ["--theme", "nord"], {"TESSEL_ROUNDED": "0"},
         {"theme": "nord", "design_active": False, "accent": [188, 140, 255]}),
        ("TESSEL_ROUNDED=off keeps the design off", ["--theme", "nord"], {"TESSEL_ROUNDED": "off"},
         {"design_active": False}),
        ("TESSEL_ROUNDED=OFF does not", ["--theme", "nord"], {"TESSEL_ROUNDED": "OFF"}, {"design_active": True}),
        ("geometry and flags", ["--geometry", "800x600", "--fullscreen", "--quiet", "--screenshot", "-s.png"], {},
         {"width": 800, "height": 600, "fullscreen": True, "verbosity": -1, "screenshot": "-s.png"}),
        ("logging and interval", ["--logging=log.csv", "--interval", "2.5"], {},
         {"logging": "log.csv", "interval": 2.5}),
        ("words and --logic go to the tool", WORDS_AND_LOGIC, {}, {"rest": WORDS_AND_LOGIC}),
        ("-- ends the options", ["--", "-x", "--help"], {}, {"rest": ["--", "-x", "--help"]}),
        ("TESSEL_RENDER_MODE immediate", [], {"TESSEL_RENDER_MODE": "immediate"}, {"mode_state": 0}),
        ("TESSEL_RENDER_MODE dirty", [], {"TESSEL_RENDER_MODE": "dirty"}, {"mode_state": 1}),
        ("TESSEL_RENDER_MODE is case-sensitive", [], {"TESSEL_RENDER_MODE": "Dirty"}, {"mode_state": 2}),
        ("TESSEL_RENDER_MODE prerender is only retained", [], {"TESSEL_RENDER_MODE": "prerender"},
         {"mode_state": 2, "prerender_state": False}),
        ("command line wins over TESSEL_RENDER_MODE", ["--render-mode", "immediate"],
         {"TESSEL_RENDER_MODE": "dirty"}, {"render_mode": "immediate", "mode_state": 0}),
        ("--render-mode prerender", ["--render-mode=prerender"], {"TESSEL_RENDER_MODE": "immediate"},
         {"mode_state": 2, "prerender_state": True}),
        ("--prerender wins over the mode", ["--render-mode", "dirty", "--prerender"], {},
         {"render_mode": "dirty", "prerender": True, "mode_state": 2, "prerender_state": True}),
    ]

    runner = tslrun.Runner()
    checks = tslrun.Checks()
    check = checks.equal

    # The probe: everything a starting case must leave behind.
    for label, args, env, fields in starting:
        r = runner.run(a.probe, args, env)
        check(label + ": status and stderr", (r.status, r.stderr), (0, ""))
        try:
            state = json.loads(r.stdout)
        except ValueError:
            check(label + ": probe output", r.stdout, "one JSON line")
            continue
        check(label, {k: state.get(k) for k in fields}, fields)

    heapscout = a.heapscout

    for label, args, env, status, out, err_text in ending:
        program = a.probe if "TSL_PROBE_NO_LOG" in env else heapscout
        displays = runner.no_display_variants() if label in informational else [runner.no_display_variants()[0]]
        for display in displays:
            r = runner.run(program, args, env, display=display)
            where = {None: "DISPLAY unset", "inherit": "test display"}.get(display, "DISPLAY=" + str(display))
            check("%s [%s]" % (label, where), (r.status, r.stdout, r.stderr),
                  (status, out, err_text))

    # Without a display a start shows as exactly that message and status 1:
    # the parse printed nothing and went on. Natively XOpenDisplay fails;
    # under wine the window cannot be created, which must not leave the
    # program waiting for events that never come. Under wine this runs last,
    # after the prefix's desktop has found the test display.
    for label, args, env, _ in starting:
        if args == WORDS_AND_LOGIC:
            continue  # heapscout refuses "-v" (an ending case above)
        r = runner.run(heapscout, args, env, display=None)
        check(label + ": heapscout starts", (r.status, r.stdout, r.stderr),
              (1, "", "heapscout: cannot open display\n"))

    return checks.finish()


if __name__ == "__main__":
    sys.exit(main())
