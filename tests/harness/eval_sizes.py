#!/usr/bin/python3
"""`plenko-dev eval` evaluates sheets of any size the grid holds, which an import would refuse;
`plenko-dev import` still refuses them. Usage: eval_sizes.py PLENKO_DEV
"""
import os
import subprocess
import sys
import tempfile

CHAIN = 200_000
MAX_ROWS = 1_048_576


def run(*args):
    return subprocess.run([sys.argv[1], *args], capture_output=True, text=True)


def check(name, ok, detail=""):
    if not ok:
        print(f"FAIL {name} {detail}")
        sys.exit(1)


def main():
    with tempfile.TemporaryDirectory() as work:
        # Each cell names the one below it, so the whole chain is open at once.
        chain = os.path.join(work, "chain.csv")
        with open(chain, "w") as f:
            f.writelines(f"=A{r + 1}+1\n" for r in range(1, CHAIN))
            f.write("1\n")
        r = run("eval", chain)
        check("chain evaluates", r.returncode == 0, r.stderr)
        lines = r.stdout.split("\n")
        check("chain values", lines[:-1] == [str(CHAIN - i) for i in range(CHAIN)] and lines[-1] == "")
        r = run("import", chain)
        check("chain import refused", r.returncode == 1 and "more than 65536 populated cells" in r.stderr, r.stderr)

        # B1 and B1048576: two cells standing for a rectangle of 2,097,152.
        sparse = os.path.join(work, "sparse.csv")
        with open(sparse, "w") as f:
            f.write(f",=B{MAX_ROWS}*2" + "\n" * (MAX_ROWS - 1) + ",21\n")
        r = run("eval", sparse)
        check("sparse evaluates", r.returncode == 0, r.stderr)
        check("sparse values", r.stdout == ",42\n" + ",\n" * (MAX_ROWS - 2) + ",21\n")
        r = run("import", sparse)
        check("sparse import refused", r.returncode == 1 and "2097152 cells" in r.stderr, r.stderr)

        # One row past the grid is refused by eval too.
        past = os.path.join(work, "past.csv")
        with open(past, "w") as f:
            f.write("\n" * MAX_ROWS + "x\n")
        r = run("eval", past)
        check("past the grid refused", r.returncode == 1 and "outside the supported workbook grid" in r.stderr,
              r.stderr)
    print("ok")


main()
