# Run by cpack before it packs: says when the update key is this build directory's own.
message(WARNING "This package verifies updates with the key generated in its build directory (update-key/); "
                "updates signed elsewhere will be refused. Configure with -DLUMO_UPDATE_PUBLIC_KEY=<release key> "
                "for a package to hand out.")
