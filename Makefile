# Shortcuts for the commands of the README.
.PHONY: run test build package
run:
	bash scripts/run.sh
test:
	bash scripts/test.sh
build:
	bash scripts/build.sh release
package:
	bash scripts/package.sh
