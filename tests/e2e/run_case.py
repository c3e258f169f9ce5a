"""Lists the end-to-end cases, or runs one of them, for CTest.

  run_case.py --list SUITE...   prints "SUITE Class.test_name" for each case
  run_case.py SUITE Class.test  runs that case; exit status 0 passed, 1 failed,
                                77 skipped (CTest's SKIP_RETURN_CODE), so that a
                                case that cannot run here shows as skipped
"""

import ast
import importlib
import os
import sys
import unittest

SKIPPED = 77
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))


def cases(suite):
    """The suite's cases, read from its source rather than imported, so that
    listing them needs none of the sandbox's packages: every test_ method of
    each class that is a test case, its own and those it inherits from
    classes of the same file."""
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), suite + ".py"), encoding="utf-8") as source:
        tree = ast.parse(source.read())
    classes = {node.name: node for node in tree.body if isinstance(node, ast.ClassDef)}

    def bases(node):
        return [base.id for base in node.bases if isinstance(base, ast.Name)]

    def is_test_case(node):
        return any(name.endswith("TestCase") or (name in classes and is_test_case(classes[name])) for name in bases(node))

    def methods(node):
        own = [item.name for item in node.body if isinstance(item, ast.FunctionDef) and item.name.startswith("test_")]
        inherited = [name for base in bases(node) if base in classes for name in methods(classes[base])]
        return own + [name for name in inherited if name not in own]

    # A base class the file deletes (`del Base`, so that only its
    # subclasses run) is not a case of its own.
    deleted = {target.id for node in tree.body if isinstance(node, ast.Delete)
               for target in node.targets if isinstance(target, ast.Name)}
    return [f"{name}.{method}" for name, node in classes.items()
            if name not in deleted and is_test_case(node) for method in methods(node)]


def main(arguments):
    if arguments[:1] == ["--list"]:
        for suite in arguments[1:]:
            for case in cases(suite):
                print(suite, case)
        return 0
    suite, case = arguments
    tests = unittest.defaultTestLoader.loadTestsFromName(case, importlib.import_module(suite))
    result = unittest.TextTestRunner(verbosity=2).run(tests)
    if not result.wasSuccessful():
        return 1
    return SKIPPED if result.testsRun and len(result.skipped) == result.testsRun else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
