#!/bin/sh
# Every end-to-end file, one at a time. A test that hangs fails after four minutes, except the
# real model's: on a small machine the model writes a few tokens a second, so its file keeps to
# the bounds of its own waits (minutes each) rather than the four minutes of the others.
status=0
node --test --test-concurrency=1 --test-timeout=240000 $(ls tests/*.test.mjs | grep -v '/real-model\.test\.mjs$') || status=1
node --test --test-timeout=1200000 tests/real-model.test.mjs || status=1
exit $status
