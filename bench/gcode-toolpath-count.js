// Runs a G-code file through the gcode-toolpath package and prints how many
// lines and arcs it produced. Usage: node gcode-toolpath-count.js FILE
const Toolpath = require('gcode-toolpath');
let lines = 0, arcs = 0;
const toolpath = new Toolpath({
  addLine: () => { lines++; },
  addArcCurve: () => { arcs++; },
});
toolpath.loadFromFile(process.argv[2], (err) => {
  if (err) { console.error(String(err)); process.exit(1); }
  console.log(`lines ${lines} arcs ${arcs}`);
});
