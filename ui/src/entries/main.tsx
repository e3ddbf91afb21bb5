import { mountPage } from '../runtime';
import { Root } from '../views/Root';

void mountPage((label) => <Root label={label} />);
