"""The reference's page of results: the library's codes and the reader's statuses with their kinds."""
from tables import Tables


def results_page(tables: Tables) -> str:
    out = ["Result codes {#results_page}\n============\n\n",
           "The library's own results (VORLEX_RESULT_CODES) and the reader's statuses it passes through "
           "(VORLEX_READER_STATUSES); GetResultText names both. The kind (VORLEX_RESULT_KINDS) says what a "
           "caller can do about a failure.\n\n"]
    for title, entries in (("The library's codes", tables.results), ("The reader's statuses", tables.statuses)):
        out.append("%s:\n\n| name | value | kind | meaning |\n|---|---|---|---|\n" % title)
        out += ["| %s | 0x%02X | %s | %s |\n" % (e.name, e.value, e.kind or "", e.text) for e in entries]
        out.append("\n")
    out.append("The kinds of failure (VORLEX_FAILURE_KINDS):\n\n| name | value | meaning |\n|---|---|---|\n")
    out += ["| %s | %d | %s |\n" % (e.name, e.value, e.text) for e in tables.kinds]
    return "".join(out)
