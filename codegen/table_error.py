"""The refusal of a broken member table: what it names and where the refused row is written."""


class TableError(Exception):
    pass


def at(where, text):
    """A refusal's text, led by where the refused row is written ("members/dmm.py:512")."""
    return "%s: %s" % (where, text) if where else text


def refusal(error):
    """A refusal as the generator prints it: where in codegen/members/, then why."""
    text = str(error)
    return "codegen/" + text if text.startswith("members/") else "codegen/members/: " + text
