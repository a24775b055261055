// The target that compiles the test programs' shared header needs one source of its own.
