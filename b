#!/bin/sh
"/work/wt/i33/build/asan/app/brannoch_app_tests"  session="s" logfile="l"
