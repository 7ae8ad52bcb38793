import "@/ui/styles.css";
import { bootstrap } from "./bootstrap";

void bootstrap();
